/*
 * Tests the Deflate decoder with two kinds of stream: those zlib compresses, and those written bit
 * by bit so that one chosen part of a block can be wrong. Each stream runs through Inflate between
 * an in-memory source and an in-memory sink, most of them by way of Decode, which gathers the
 * status, output, piece sizes and consumed count for comparison. In hand-made dynamic blocks the
 * header and the symbols after it must come from the same code lengths, because the decoder
 * derives its codes from the header alone. Test data comes from generators with fixed seeds, so a
 * failing case can be run again.
 */
#include "setup/zip/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qlx {

// Readable statuses in failure messages.
void PrintTo(InflateStatus s, std::ostream* os) {
  // Indexed by the enum's numeric value, so the order here must follow InflateStatus, and a status
  // added there needs a name here. The function stays in the enum's own namespace, where
  // googletest finds it by argument-dependent lookup.
  static const char* const names[] = {"Ok", "DataError", "ReadError", "EndOfInput", "WriteError", "NoMemory"};
  *os << names[static_cast<int>(s)];
}

namespace {

// ---- the decoder's two ends, in memory

struct MemorySource : InflateSource {
  explicit MemorySource(std::string d) : data(std::move(d)) {}
  long Read(unsigned char* buffer, std::size_t size) override {
    asked.push_back(size);
    // Tested before a read and never used to shorten one: with failAt 8192 and full reads of 4096
    // bytes, two reads succeed and the third fails.
    if (failAt >= 0 && pos >= static_cast<std::size_t>(failAt)) return -1;
    std::size_t n = std::min(size, data.size() - pos);
    // A short read hands out 1 to 64 bytes. It must not come out as 0 while data remains, since
    // the decoder takes 0 for the end of the input; the n > 0 test keeps the real end at 0.
    if (rng != nullptr && n > 0) n = std::min<std::size_t>(n, 1 + (*rng)() % 64);
    std::copy(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n), buffer);
    pos += n;
    return static_cast<long>(n);
  }
  // The decoder reports increments, so the total has to be summed here.
  void Consumed(std::size_t bytes) override { consumed += bytes; }

  std::string data;
  std::size_t pos = 0;
  long failAt = -1;             // reads fail once this many bytes were handed out
  std::mt19937* rng = nullptr;  // when set: short, random read counts
  std::vector<std::size_t> asked;
  std::size_t consumed = 0;
};

struct MemorySink : InflateSink {
  bool Write(const unsigned char* p, std::size_t size) override {
    // Recorded before the failure test, so a refused piece is counted in pieces but its bytes
    // never reach out.
    pieces.push_back(size);
    if (failAtPiece >= 0 && static_cast<long>(pieces.size()) > failAtPiece) return false;
    out.append(reinterpret_cast<const char*>(p), size);
    return true;
  }
  std::string out;
  std::vector<std::size_t> pieces;
  // Number of pieces accepted before writes fail; negative means no write fails.
  long failAtPiece = -1;
};

struct Decoded {
  InflateStatus status;
  std::string out;
  std::vector<std::size_t> pieces;
  std::size_t consumed;
};

// Runs one stream to its end or to its first error. A non-null rng makes the source hand out short
// reads, and it advances across calls, so successive streams are split at different places.
Decoded Decode(const std::string& stream, std::mt19937* rng = nullptr) {
  MemorySource source(stream);
  source.rng = rng;
  MemorySink sink;
  const InflateStatus status = Inflate(source, sink);
  // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value and
  // cannot be used in a function that returns one.
  for (std::size_t asked : source.asked) EXPECT_EQ(asked, kInflateInputBlock);
  return {status, sink.out, sink.pieces, source.consumed};
}

// ---- test data and zlib as the oracle

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Words drawn from a short list give many short-range matches of varying length mixed with
// literals. The last word is cut so that the size is exactly n.
std::string Text(std::size_t n, unsigned seed) {
  static const char* const words[] = {"the ",   "signed ", "file ",    "verifier ", "notary ", "key ",
                                      "trust ", "list, ",  "archive ", "member. ",   "\r\n",     "0x1F ",
                                      "CRC ",   "window ", "of ",      "32768 ",    "bytes "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % (sizeof words / sizeof words[0])];
  s.resize(n);
  return s;
}

// Runs of 1 to 300 equal bytes with values 0 to 3. They invite matches at distance 1, which the
// decoder handles with memset, and the longer runs exceed the 258 bytes one match can cover.
std::string Runs(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s.append(1 + rng() % 300, static_cast<char>(rng() % 4));
  s.resize(n);
  return s;
}

// Random bytes repeating with a period close to the window size: matches at
// the longest distances zlib makes.
std::string FarRepeats(std::size_t n, unsigned seed) {
  // With a 32 KB window zlib's matches reach back at most 32768 - 262 = 32506 bytes, so a period
  // of 32500 is still found, while one slightly longer would leave only literals.
  const std::string unit = RandomBytes(32500, seed);
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

std::string ZlibDeflate(const std::string& data, int level, int strategy) {
  z_stream z{};
  // Negative window bits ask zlib for a raw Deflate stream without its header and checksum, which
  // is the form Inflate reads.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // deflateBound needs the initialised stream to know its settings. The room must cover the worst
  // case, because deflate is called once with Z_FINISH and has to reach Z_STREAM_END in that call.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Drops the unused room, so that the stream's size can be compared with the decoder's consumed
  // count.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// ---- every level and strategy of zlib

class ZlibMatrixTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ZlibMatrixTest, DecodesWhatZlibWrites) {
  const auto [level, strategy] = GetParam();
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"random", RandomBytes(150000, 1)},  {"text", Text(300000, 2)},
      {"runs", Runs(200000, 3)},           {"far repeats", FarRepeats(140000, 4)},
      {"short", "a"},                      {"empty", ""},
  };
  for (const auto& [name, data] : inputs) {
    const std::string stream = ZlibDeflate(data, level, strategy);
    const Decoded d = Decode(stream);
    EXPECT_EQ(d.status, InflateStatus::Ok) << name;
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes instead of hundreds of
    // kilobytes of data.
    EXPECT_TRUE(d.out == data) << name << ": output differs (" << d.out.size() << " of " << data.size()
                               << " bytes)";
    // Holds only if the decoder gives back the whole bytes it had buffered beyond the final block
    // and counts a partly used last byte as consumed.
    EXPECT_EQ(d.consumed, stream.size()) << name;
  }
}

// Range excludes its end, so levels 0 to 9 are crossed with five strategies: 50 instances, each
// decoding all six inputs.
INSTANTIATE_TEST_SUITE_P(LevelsAndStrategies, ZlibMatrixTest,
                         ::testing::Combine(::testing::Range(0, 10),
                                            ::testing::Values(Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY,
                                                              Z_RLE, Z_FIXED)));

// Flushes make empty stored blocks (sync, full) and empty fixed blocks
// (partial); changing the level mid-stream mixes block types.
TEST(InflateTest, EmptyAndMixedBlocksFromFlushes) {
  const std::string a = Text(50000, 5), b = RandomBytes(40000, 6), c = Runs(30000, 7);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The input adds up to 170000 bytes, and feed calls deflate once without draining the output, so
  // the buffer has to hold the whole stream from the start.
  std::string out(400000, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  auto feed = [&](const std::string& s, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    // Only Z_STREAM_ERROR counts as a failure: zlib answers Z_BUF_ERROR when a flush is repeated
    // with no new input, which is harmless here.
    ASSERT_NE(deflate(&z, flush), Z_STREAM_ERROR);
  };
  feed(a, Z_SYNC_FLUSH);
  feed("", Z_SYNC_FLUSH);
  feed("", Z_FULL_FLUSH);
  feed(b, Z_PARTIAL_FLUSH);
  feed("", Z_PARTIAL_FLUSH);
  // deflateParams first finishes the data already taken in under the old settings, so blocks of
  // both kinds end up in one stream. Level 0 makes the next input stored.
  ASSERT_EQ(deflateParams(&z, 0, Z_DEFAULT_STRATEGY), Z_OK);
  feed(c, Z_BLOCK);
  ASSERT_EQ(deflateParams(&z, 9, Z_FIXED), Z_OK);
  feed(a, Z_FULL_FLUSH);
  // Everything was flushed before this call, so the block marked final adds no output, and the
  // decoder must still read it to end with Ok.
  feed("", Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);

  const Decoded d = Decode(out);
  EXPECT_EQ(d.status, InflateStatus::Ok);
  EXPECT_TRUE(d.out == a + b + c + a);
  EXPECT_EQ(d.consumed, out.size());
}

// Output goes out in full 32768-byte pieces and once more after the final
// block; a member of exactly 32768 bytes is one piece.
TEST(InflateTest, OutputPieces) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> pieces;
  };
  // A full window is written only once more output follows, which is why 32768 bytes give one
  // piece and 32769 give two. In the last case 3 * 32768 = 98304 leaves 1696.
  const std::vector<Case> cases = {
      {0, {}},
      {1, {1}},
      {32767, {32767}},
      {32768, {32768}},
      {32769, {32768, 1}},
      {100000, {32768, 32768, 32768, 1696}},
  };
  for (const Case& c : cases) {
    const std::string data = Text(c.size, 8);
    // Level 0 produces stored blocks and level 6 Huffman-coded ones for this text; the decoder
    // fills and flushes the window in separate code for each.
    for (int level : {0, 6}) {
      const Decoded d = Decode(ZlibDeflate(data, level, Z_DEFAULT_STRATEGY));
      EXPECT_EQ(d.status, InflateStatus::Ok);
      EXPECT_EQ(d.pieces, c.pieces) << c.size << " bytes at level " << level;
      EXPECT_TRUE(d.out == data);
    }
  }
}

// Short and uneven reads reach every boundary of the bit reader; bytes after
// the stream are read but not counted as consumed.
TEST(InflateTest, UnevenReadsAndTrailingBytes) {
  const std::string data = Text(120000, 9) + RandomBytes(50000, 10) + Runs(60000, 11);
  std::mt19937 rng(12);
  for (int level : {0, 1, 6, 9}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_FIXED}) {
      const std::string stream = ZlibDeflate(data, level, strategy);
      // The bytes appended here follow the final block directly, so the decoder's look-ahead picks
      // some of them up and Consumed has to subtract them again.
      const Decoded d = Decode(stream + RandomBytes(9000, 13), &rng);
      EXPECT_EQ(d.status, InflateStatus::Ok) << level << "/" << strategy;
      EXPECT_TRUE(d.out == data) << level << "/" << strategy;
      EXPECT_EQ(d.consumed, stream.size()) << level << "/" << strategy;
    }
  }
}

TEST(InflateTest, ReadAndWriteFailures) {
  const std::string stream = ZlibDeflate(Text(200000, 14), 6, Z_DEFAULT_STRATEGY);
  {
    MemorySource source(stream);
    // The compressed text has to be longer than this, or decoding would finish before the failing
    // read.
    source.failAt = 8192;
    MemorySink sink;
    EXPECT_EQ(Inflate(source, sink), InflateStatus::ReadError);
  }
  {
    MemorySource source(stream);
    MemorySink sink;
    sink.failAtPiece = 1;  // the second piece fails
    EXPECT_EQ(Inflate(source, sink), InflateStatus::WriteError);
    // Exactly two attempts: after a refused piece the decoder must return at once and not try the
    // final flush.
    EXPECT_EQ(sink.pieces.size(), 2u);
  }
}

// ---- hand-made streams

// Writes a Deflate stream bit by bit and keeps the output it stands for.
class StreamWriter {
 public:
  // Least significant bit first, the order of header fields, extra bits and stored bytes. Huffman
  // codes go the other way and must be written with Code.
  void Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // A Huffman code: most significant bit first.
  void Code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  void AlignToByte() {
    while (bitPos_ != 0) Bit(0);
  }
  // Lands on a byte of its own only when the stream is already aligned, so a stored block calls
  // AlignToByte after its header.
  void Byte(unsigned char b) { Bits(b, 8); }

  void BlockHeader(bool final, int type) {
    Bits(final ? 1 : 0, 1);
    Bits(static_cast<std::uint32_t>(type), 2);
  }
  // Computes the fixed code from the symbol's range instead of a table: 'a' (97) becomes 0x30 + 97
  // = 0x91 in 8 bits, and end of block (256) becomes 0 in 7 bits. It leaves expected alone, so a
  // test that writes literals this way must state its output itself.
  void FixedSymbol(int s) {
    if (s < 144) Code(0x30 + s, 8);
    else if (s < 256) Code(0x190 + (s - 144), 9);
    else if (s < 280) Code(s - 256, 7);
    else Code(0xC0 + (s - 280), 8);
  }
  void FixedLiteral(unsigned char b) {
    FixedSymbol(b);
    expected += static_cast<char>(b);
  }
  // A length/distance pair in a fixed block; the distance symbol may be
  // given to write the invalid ones (30, 31).
  void FixedMatch(int length, int distance, int distSymbolOverride = -1) {
    int ls, lextra, lbits;
    LengthSymbol(length, &ls, &lextra, &lbits);
    FixedSymbol(ls);
    Bits(static_cast<std::uint32_t>(lextra), lbits);
    int ds, dextra, dbits;
    DistanceSymbol(distance, &ds, &dextra, &dbits);
    // With an override, the pair ends after the 5-bit symbol: no extra bits are written and
    // expected does not grow, because the decoder should stop at that symbol.
    if (distSymbolOverride >= 0) {
      Code(static_cast<std::uint32_t>(distSymbolOverride), 5);
      return;
    }
    Code(static_cast<std::uint32_t>(ds), 5);
    Bits(static_cast<std::uint32_t>(dextra), dbits);
    Expand(length, distance);
  }
  // Copies one byte at a time so that a match may overlap its own output: after "ab", length 5 at
  // distance 2 gives "abababa".
  void Expand(int length, int distance) {
    for (int i = 0; i < length; ++i) {
      // A distance beyond the output so far appends nothing, which lets a test write such a match
      // without indexing outside the string.
      if (static_cast<std::size_t>(distance) <= expected.size())
        expected += expected[expected.size() - static_cast<std::size_t>(distance)];
    }
  }

  // Searches down from the largest base, so 258 gets symbol 285 without extra bits, and 257 gets
  // symbol 284 with 257 - 227 = 30 in 5 extra bits. The length must be at least 3, or the search
  // runs off the front of the table.
  static void LengthSymbol(int length, int* symbol, int* extra, int* bits) {
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int eb[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    while (base[i] > length) --i;
    *symbol = 257 + i;
    *extra = length - base[i];
    *bits = eb[i];
  }
  // Takes the largest base not above the distance, which must be at least 1. For 32768 that is
  // symbol 29 with 32768 - 24577 = 8191 in (29 - 2) / 2 = 13 extra bits.
  static void DistanceSymbol(int distance, int* symbol, int* extra, int* bits) {
    static const int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int i = 29;
    while (base[i] > distance) --i;
    *symbol = i;
    *extra = distance - base[i];
    *bits = i < 4 ? 0 : (i - 2) / 2;
  }

  std::string bytes;
  // Grows only through FixedLiteral and FixedMatch; streams built from raw codes or FixedSymbol
  // leave it unchanged.
  std::string expected;

 private:
  void Bit(unsigned b) {
    // A byte is added only when its first bit arrives, so the stream never ends in an empty byte
    // and aligning at a boundary adds nothing.
    if (bitPos_ == 0) bytes.push_back('\0');
    bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) | (b << bitPos_));
    bitPos_ = (bitPos_ + 1) & 7;
  }
  // Next free bit in the last byte; 0 means the next bit opens a new one.
  int bitPos_ = 0;
};

// Canonical codes (most significant bit first) for a list of code lengths.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) ++count[l];
  // Unused symbols have length 0 and must not be counted, or they would shift every code. For one
  // length of 1 and two of 2, the 1-bit code is 0 and the 2-bit codes start at (0 + 1) << 1 = 2,
  // giving 0, 10 and 11.
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (int l = 1; l < 16; ++l) {
    code = (code + static_cast<std::uint32_t>(count[l - 1])) << 1;
    next[l] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// A dynamic block header: the code-length code's lengths (19, in symbol
// order) and the items that spell out the literal/length and distance
// lengths (symbol, extra-bit value).
struct ClItem {
  // Symbols 0 to 15 are a length themselves; 16, 17 and 18 repeat. For those, extra is the raw
  // field, not the count: symbol 18 with 86 stands for 11 + 86 = 97 zeros.
  int symbol;
  int extra = 0;
};

// A complete code-length code that has every symbol.
std::vector<int> FullClCode() {
  // Thirteen codes of 4 bits and six of 5 bits fill the code space exactly: 13/16 + 6/32 = 1. The
  // decoder refuses a code-length code that leaves any of it free.
  std::vector<int> cl(19, 4);
  for (int s = 13; s < 19; ++s) cl[s] = 5;
  return cl;
}

// Nothing checks the items against hlit + hdist, which lets a test spell too many lengths or none.
// With an empty list the header ends after the 19 code-length lengths.
void DynamicHeader(StreamWriter& w, int hlit, int hdist, const std::vector<int>& clLengths,
                   const std::vector<ClItem>& items) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Bits(static_cast<std::uint32_t>(hlit - 257), 5);
  w.Bits(static_cast<std::uint32_t>(hdist - 1), 5);
  w.Bits(15, 4);  // all 19 code-length lengths follow
  // The lengths travel in this permuted order, while CanonicalCodes below needs them in symbol
  // order, so clLengths itself is left unsorted.
  for (int i = 0; i < 19; ++i) w.Bits(static_cast<std::uint32_t>(clLengths[order[i]]), 3);
  const std::vector<std::uint32_t> codes = CanonicalCodes(clLengths);
  for (const ClItem& it : items) {
    w.Code(codes[it.symbol], clLengths[it.symbol]);
    if (it.symbol == 16) w.Bits(static_cast<std::uint32_t>(it.extra), 2);
    if (it.symbol == 17) w.Bits(static_cast<std::uint32_t>(it.extra), 3);
    if (it.symbol == 18) w.Bits(static_cast<std::uint32_t>(it.extra), 7);
  }
}

// Spells out lengths one by one with the full code-length code.
void DynamicHeader(StreamWriter& w, const std::vector<int>& litLengths, const std::vector<int>& distLengths) {
  // Both lists form one sequence, as the decoder reads them. Their sizes become the header's
  // counts, so litLengths needs at least 257 entries and distLengths at least one.
  std::vector<ClItem> items;
  for (int l : litLengths) items.push_back({l});
  for (int l : distLengths) items.push_back({l});
  DynamicHeader(w, static_cast<int>(litLengths.size()), static_cast<int>(distLengths.size()), FullClCode(),
                items);
}

// A small complete literal/length code: 'a' (1 bit), end of block and
// length symbol 257 (2 bits each).
std::vector<int> SmallLitCode(int hlit = 258) {
  // 1/2 + 1/4 + 1/4 = 1, so the decoder accepts it as complete. The codes come out as 0 for 'a',
  // 10 for end of block and 11 for symbol 257, a match of length 3. hlit must be at least 258 for
  // the last index.
  std::vector<int> lit(static_cast<std::size_t>(hlit), 0);
  lit['a'] = 1;
  lit[256] = 2;
  lit[257] = 2;
  return lit;
}

// Keeps code lengths and their codes together, indexed by symbol, so a test can write symbols that
// agree with the header it made from lit and dist. Neither writer adds to the stream's expected
// output.
struct DynamicCode {
  std::vector<int> lit, dist;
  std::vector<std::uint32_t> litCodes, distCodes;
  void Sym(StreamWriter& w, int s) const { w.Code(litCodes[s], lit[s]); }
  void Dist(StreamWriter& w, int s) const { w.Code(distCodes[s], dist[s]); }
};

DynamicCode MakeCode(std::vector<int> lit, std::vector<int> dist) {
  DynamicCode c{std::move(lit), std::move(dist), {}, {}};
  // Computed from the members, since the parameters have been moved from by now.
  c.litCodes = CanonicalCodes(c.lit);
  c.distCodes = CanonicalCodes(c.dist);
  return c;
}

TEST(InflateTest, LongestDistanceAcrossWindowSlides) {
  StreamWriter w;
  w.BlockHeader(true, 1);
  // More than 32768 literals come first, so that the very first match may use the full distance.
  const std::string seed = RandomBytes(40000, 15);
  for (unsigned char b : seed) w.FixedLiteral(b);
  std::mt19937 rng(16);
  while (w.expected.size() < 200000) {
    w.FixedMatch(258, 32768);
    // Lengths 3 to 258 at distances 32766 to 32768 move the output position by uneven steps, so
    // matches start at varying places relative to the points where the window slides and its
    // oldest bytes are about to go.
    w.FixedMatch(3 + static_cast<int>(rng() % 256), 32768 - static_cast<int>(rng() % 3));
    w.FixedLiteral(static_cast<unsigned char>(rng()));
  }
  w.FixedSymbol(256);
  const Decoded d = Decode(w.bytes);
  EXPECT_EQ(d.status, InflateStatus::Ok);
  EXPECT_TRUE(d.out == w.expected);
}

// Codes of 15 bits go through the widest second-level tables.
TEST(InflateTest, FifteenBitCodes) {
  std::vector<int> lit(286, 0), dist(30, 0);
  // Lengths 1 to 14 once each plus two of 15 make a complete code. The first level is 9 bits wide,
  // so the codes of 10 to 15 bits share one prefix and one second-level table of 6 bits.
  for (int s = 0; s < 14; ++s) lit[static_cast<std::size_t>('a' + s)] = s + 1;  // 1..14 bits
  lit['a' + 14] = 15;
  lit[256] = 15;
  for (int s = 0; s < 14; ++s) dist[static_cast<std::size_t>(s)] = s + 1;
  dist[14] = 15;
  dist[29] = 15;
  const DynamicCode c = MakeCode(lit, dist);
  StreamWriter w;
  w.BlockHeader(true, 2);
  DynamicHeader(w, c.lit, c.dist);
  std::string expected;
  for (int s = 0; s < 15; ++s) {
    c.Sym(w, 'a' + s);
    expected += static_cast<char>('a' + s);
  }
  // No length code in this literal/length code: the 15-bit distance codes
  // are checked by the next test's incomplete-code cases.
  c.Sym(w, 256);
  const Decoded d = Decode(w.bytes);
  EXPECT_EQ(d.status, InflateStatus::Ok);
  EXPECT_EQ(d.out, expected);
}

TEST(InflateTest, FifteenBitDistanceCodes) {
  std::vector<int> lit = SmallLitCode(), dist(30, 0);
  // The same shape as in the test above, but distance tables have a 6-bit first level, so 15-bit
  // codes need a subtable of 9 bits.
  for (int s = 0; s < 14; ++s) dist[static_cast<std::size_t>(s)] = s + 1;
  dist[14] = 15;
  dist[29] = 15;
  const DynamicCode c = MakeCode(lit, dist);
  StreamWriter w;
  w.BlockHeader(true, 2);
  DynamicHeader(w, c.lit, c.dist);
  for (int i = 0; i < 30000; ++i) c.Sym(w, 'a');
  // Length 3 at distance 24577 + 8191 = 32768 (symbol 29, 15 bits) and at
  // distance 1 + 13 = 14... symbol 14 (base 129, 6 extra bits).
  c.Sym(w, 257);
  c.Dist(w, 29);
  w.Bits(8191, 13);  // 32768 > 30000: reaches before the start
  c.Sym(w, 256);
  EXPECT_EQ(Decode(w.bytes).status, InflateStatus::DataError);

  StreamWriter ok;
  ok.BlockHeader(true, 2);
  DynamicHeader(ok, c.lit, c.dist);
  // Now more than 32768 bytes precede the match, so the distance refused above is valid.
  for (int i = 0; i < 33000; ++i) c.Sym(ok, 'a');
  c.Sym(ok, 257);
  c.Dist(ok, 29);
  ok.Bits(8191, 13);
  c.Sym(ok, 257);
  c.Dist(ok, 14);
  // Distance 129 + 63 = 192. The two matches of 3 bytes each bring 33000 to 33006.
  ok.Bits(63, 6);
  c.Sym(ok, 256);
  const Decoded d = Decode(ok.bytes);
  EXPECT_EQ(d.status, InflateStatus::Ok);
  EXPECT_EQ(d.out, std::string(33006, 'a'));
}

// What the decoder accepts and refuses in block headers and codes.
TEST(InflateTest, HandMadeStreams) {
  struct Case {
    const char* name;
    // Writes the whole stream into a fresh StreamWriter; the loop at the end decodes whatever it
    // left in bytes.
    std::function<void(StreamWriter&)> build;
    InflateStatus status;
    std::string output;  // checked when the status is Ok
  };
  const std::vector<Case> cases = {
      {"empty final fixed block",
       [](StreamWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedSymbol(256);
       },
       InflateStatus::Ok, ""},
      {"block type 3", [](StreamWriter& w) { w.BlockHeader(true, 3); }, InflateStatus::DataError, ""},
      {"stored block: LEN is not the complement of NLEN",
       [](StreamWriter& w) {
         w.BlockHeader(true, 0);
         w.AlignToByte();
         w.Bits(5, 16);
         // The complement of 5 would be 0xFFFA. The five data bytes follow anyway, so the lengths
         // are the only thing wrong.
         w.Bits(5, 16);
         for (int i = 0; i < 5; ++i) w.Byte('x');
       },
       InflateStatus::DataError, ""},
      {"stored blocks, empty ones among them",
       [](StreamWriter& w) {
         for (int len : {0, 3, 0}) {
           // Each stored block is aligned anew after its 3 header bits, and the fixed block that
           // follows starts directly at a byte boundary.
           w.BlockHeader(false, 0);
           w.AlignToByte();
           w.Bits(static_cast<std::uint32_t>(len), 16);
           w.Bits(~static_cast<std::uint32_t>(len) & 0xFFFF, 16);
           for (int i = 0; i < len; ++i) w.Byte(static_cast<unsigned char>('p' + i));
         }
         w.BlockHeader(true, 1);
         w.FixedSymbol('z');
         w.FixedSymbol(256);
       },
       InflateStatus::Ok, "pqrz"},
      {"stored block cut short",
       [](StreamWriter& w) {
         w.BlockHeader(true, 0);
         w.AlignToByte();
         w.Bits(10, 16);
         w.Bits(~10u & 0xFFFF, 16);
         for (int i = 0; i < 3; ++i) w.Byte('x');
       },
       InflateStatus::EndOfInput, ""},
      {"no input at all", [](StreamWriter&) {}, InflateStatus::EndOfInput, ""},
      {"no final block",
       [](StreamWriter& w) {
         w.BlockHeader(false, 1);
         w.FixedSymbol('a');
         // Six zero bits remain in the last byte and read as the header of another stored block.
         // Its LEN and NLEN then come from the zero bytes standing in after the input; 0 is not
         // the complement of 0, and Fail turns that data error into EndOfInput.
         w.FixedSymbol(256);
       },
       InflateStatus::EndOfInput, ""},
      {"fixed block cut before its end",
       [](StreamWriter& w) {
         w.BlockHeader(true, 1);
         for (int i = 0; i < 20; ++i) w.FixedSymbol('a' + i);
       },
       InflateStatus::EndOfInput, ""},
      {"distance reaching before the start",
       [](StreamWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedLiteral('a');
         w.FixedMatch(3, 2);
         w.FixedSymbol(256);
       },
       InflateStatus::DataError, ""},
      {"distance equal to the output so far",
       [](StreamWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedLiteral('a');
         w.FixedLiteral('b');
         w.FixedMatch(5, 2);
         w.FixedSymbol(256);
       },
       InflateStatus::Ok, "abababa"},
      {"distance symbol 30 in a fixed block",
       [](StreamWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedLiteral('a');
         // The distance 1 is only a valid argument here; symbol 30 is what gets written.
         w.FixedMatch(3, 1, 30);
         w.FixedSymbol(256);
       },
       InflateStatus::DataError, ""},
      {"length symbol 286 in a fixed block",
       [](StreamWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedLiteral('a');
         w.FixedSymbol(286);
         // A distance code and an end of block complete the stream, so symbol 286 is the only
         // cause for refusal.
         w.Code(0, 5);
         w.FixedSymbol(256);
       },
       InflateStatus::DataError, ""},
      {"code-length code over-subscribed",
       [](StreamWriter& w) {
         w.BlockHeader(true, 2);
         std::vector<int> cl(19, 0);
         // Three 1-bit codes where two fit. The header stops here, since the decoder must refuse
         // before reading any item.
         cl[0] = cl[1] = cl[2] = 1;
         DynamicHeader(w, 257, 1, cl, {});
       },
       InflateStatus::DataError, ""},
      {"code-length code incomplete",
       [](StreamWriter& w) {
         w.BlockHeader(true, 2);
         std::vector<int> cl(19, 0);
         // 1/2 + 1/4 leaves a quarter of the code space unused, which is refused for this code
         // although a distance code may be incomplete.
         cl[0] = 1;
         cl[1] = 2;
         DynamicHeader(w, 257, 1, cl, {});
       },
       InflateStatus::DataError, ""},
      {"repeat of the previous length as the first item",
       [](StreamWriter& w) {
         w.BlockHeader(true, 2);
         DynamicHeader(w, 257, 1, FullClCode(), {{16, 0}});
       },
       InflateStatus::DataError, ""},
      {"repeat running past the declared lengths",
       [](StreamWriter& w) {
         // 'a' and end of block 1 bit each (a complete code), then 11 zeros
         // where only the one distance length remains; the block itself
         // would be fine.
         w.BlockHeader(true, 2);
         // The items reach index 97 for 'a' and 256 for end of block, so 257 of the 258 lengths
         // are set when the last repeat asks for 11 more.
         DynamicHeader(w, 257, 1, FullClCode(), {{18, 86}, {1}, {18, 127}, {18, 9}, {1}, {18, 0}});
         w.Code(0, 1);
         w.Code(1, 1);
       },
       InflateStatus::DataError, ""},
      {"literal/length code over-subscribed",
       [](StreamWriter& w) {
         std::vector<int> lit(257, 0);
         lit['a'] = lit['b'] = lit[256] = 1;
         w.BlockHeader(true, 2);
         DynamicHeader(w, lit, {1});
       },
       InflateStatus::DataError, ""},
      {"literal/length code incomplete",
       [](StreamWriter& w) {
         std::vector<int> lit(257, 0);
         lit['a'] = 1;
         lit[256] = 2;
         w.BlockHeader(true, 2);
         DynamicHeader(w, lit, {1});
       },
       InflateStatus::DataError, ""},
      {"distance code over-subscribed",
       [](StreamWriter& w) {
         w.BlockHeader(true, 2);
         DynamicHeader(w, SmallLitCode(), {1, 1, 1});
       },
       InflateStatus::DataError, ""},
      {"incomplete distance code: the used code works",
       [](StreamWriter& w) {
         // A single 1-bit distance code: bit 0 is symbol 0 (distance 1), and bit 1 belongs to no
         // symbol.
         const DynamicCode c = MakeCode(SmallLitCode(), {1});
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 257);
         c.Dist(w, 0);
         c.Sym(w, 256);
       },
       InflateStatus::Ok, "aaaa"},
      {"incomplete distance code: the unused code fails",
       [](StreamWriter& w) {
         const DynamicCode c = MakeCode(SmallLitCode(), {1});
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 257);
         // Written as a raw bit because no symbol has this code; the decoder finds a slot still
         // marked invalid.
         w.Code(1, 1);
         c.Sym(w, 256);
       },
       InflateStatus::DataError, ""},
      {"empty distance code with literals only",
       [](StreamWriter& w) {
         const DynamicCode c = MakeCode(SmallLitCode(), {0});
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 'a');
         c.Sym(w, 256);
       },
       InflateStatus::Ok, "aa"},
      {"empty distance code with a match",
       [](StreamWriter& w) {
         const DynamicCode c = MakeCode(SmallLitCode(), {0});
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 257);
         // No distance code exists, so any bit will do here: every slot of the table is invalid.
         w.Code(0, 1);
         c.Sym(w, 256);
       },
       InflateStatus::DataError, ""},
      {"288 literal/length and 32 distance lengths, 286 and 31 unused",
       [](StreamWriter& w) {
         std::vector<int> lit = SmallLitCode(288);
         lit[256] = 3;
         // The two meaningless symbols take up code space, so the codes are complete only with
         // them. They are refused when met in the data, not when declared.
         lit[286] = 3;  // 'a' 1, 257 2, 256 and 286 3 bits
         std::vector<int> dist(32, 0);
         dist[0] = 1;
         dist[31] = 1;
         const DynamicCode c = MakeCode(lit, dist);
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 257);
         c.Dist(w, 0);
         c.Sym(w, 256);
       },
       InflateStatus::Ok, "aaaa"},
      {"literal/length symbol 286 used",
       [](StreamWriter& w) {
         std::vector<int> lit = SmallLitCode(287);
         lit[256] = 3;
         lit[286] = 3;
         const DynamicCode c = MakeCode(lit, {1});
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 286);
         c.Sym(w, 256);
       },
       InflateStatus::DataError, ""},
      {"distance symbol 31 used",
       [](StreamWriter& w) {
         std::vector<int> dist(32, 0);
         dist[0] = 1;
         dist[31] = 1;
         const DynamicCode c = MakeCode(SmallLitCode(), dist);
         w.BlockHeader(true, 2);
         DynamicHeader(w, c.lit, c.dist);
         c.Sym(w, 'a');
         c.Sym(w, 257);
         c.Dist(w, 31);
         c.Sym(w, 256);
       },
       InflateStatus::DataError, ""},
      {"repeat codes spell the lengths",
       [](StreamWriter& w) {
         // 'a'..'g' and end of block 3 bits each: 97 zeros (18), 3, six
         // more of it (16), 138 + 14 zeros (18, 18), 3; no distance code.
         std::vector<int> lit(257, 0);
         for (int s = 'a'; s <= 'g'; ++s) lit[static_cast<std::size_t>(s)] = 3;
         lit[256] = 3;
         const DynamicCode c = MakeCode(lit, {0});
         w.BlockHeader(true, 2);
         // These items must spell exactly the lengths in lit, because the symbols below are
         // written with codes computed from lit, not from the items.
         DynamicHeader(w, 257, 1, FullClCode(), {{18, 86}, {3}, {16, 3}, {18, 127}, {18, 3}, {3}, {0}});
         for (char ch : std::string("badcafe")) c.Sym(w, ch);
         c.Sym(w, 256);
       },
       InflateStatus::Ok, "badcafe"},
  };
  for (const Case& c : cases) {
    StreamWriter w;
    c.build(w);
    const Decoded d = Decode(w.bytes);
    EXPECT_EQ(d.status, c.status) << c.name;
    // A failed decode may already have written part of its output, so only the status is compared
    // then.
    if (c.status == InflateStatus::Ok) {
      EXPECT_EQ(d.out, c.output) << c.name;
    }
  }
}

}  // namespace
}  // namespace qlx
