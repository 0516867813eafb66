#include "crypto/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "crypto/fuzz/digest_oracle.h"
#include "crypto/md5.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

using Digest = std::vector<unsigned char>;

Digest Md5Of(const std::string& s) {
  Digest d(16);
  Md5Digest(s.data(), s.size(), d.data());
  return d;
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  auto path = qlx::testing::FreshDir("digest") / name;
  qlx::testing::WriteFileBytes(path, bytes);
  return path.string();
}

struct FileDigest {
  std::int64_t result;
  Digest digest;
};

FileDigest DigestOf(const std::string& bytes, std::int64_t limit, int flags) {
  std::string path = WriteTemp("input", bytes);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  FileDigest out{0, Digest(16)};
  out.result = DigestFile(f, out.digest.data(), limit, flags);
  std::fclose(f);
  return out;
}

// Records every progress report; may ask for an abort at a given call.
std::vector<std::pair<std::int64_t, std::int64_t>> reports;
int abortAtCall = -1;
void RecordingHook(std::int64_t done, std::int64_t total) {
  reports.emplace_back(done, total);
  if (static_cast<int>(reports.size()) == abortAtCall) SetAbortFlag();
}

class DigestFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    abortAtCall = -1;
    SetProgressHook(RecordingHook);
  }
  void TearDown() override { SetProgressHook(nullptr); }
};

// Canonical text: every white run (anything outside 0x21..0x7E, accented
// letters too) becomes one blank, and the text ends in exactly one blank.
TEST(CanonicalText, TextAndFileDigestsFoldTheSameWay) {
  const struct {
    std::string input, canonical;
  } cases[] = {
      {"a  b\r\n", "a b "},
      {"\r\nab", " ab "},
      {"", " "},
      {"caf\xE9s", "caf s "},
      {"\t\x7F\x80\xFF x", " x "},
      {"x\x01y\x20z", "x y z "},
      {"~!", "~! "},
  };
  for (const auto& c : cases) {
    Digest text(16);
    DigestText(c.input.c_str(), text.data());
    EXPECT_EQ(text, Md5Of(c.canonical)) << '"' << c.input << '"';
    FileDigest file = DigestOf(c.input, 1000, kDigestTextMode);
    EXPECT_EQ(file.result, static_cast<std::int64_t>(c.input.size()));
    EXPECT_EQ(file.digest, Md5Of(c.canonical)) << '"' << c.input << '"';
  }
}

// A text of many lines (longer than the 1000- and 2000-byte batches).
std::string Letter(const char* lineEnd) {
  std::string s;
  for (int i = 0; i < 300; ++i) {
    s += "Line " + std::to_string(i) + " of the letter,\twith  some   spacing." + lineEnd;
    if (i % 50 == 0) s += lineEnd;
  }
  return s;
}

TEST(CanonicalText, LineEndConversionKeepsTheDigestAnInsertedBlankDoesNot) {
  const std::string crlf = Letter("\r\n"), lf = Letter("\n");
  FileDigest a = DigestOf(crlf, 1 << 30, kDigestTextMode);
  FileDigest b = DigestOf(lf, 1 << 30, kDigestTextMode);
  EXPECT_EQ(a.result, static_cast<std::int64_t>(crlf.size()));
  EXPECT_EQ(a.digest, b.digest);
  Digest text(16);
  DigestText(lf.c_str(), text.data());
  EXPECT_EQ(text, a.digest);

  std::string split = lf;
  split.insert(split.find("letter"), "let ");
  split.erase(split.find("let letter") + 4, 3);  // "let ter"
  ASSERT_NE(split.find("let ter"), std::string::npos);
  EXPECT_NE(DigestOf(split, 1 << 30, kDigestTextMode).digest, a.digest);
  // Binary mode sees the conversion.
  EXPECT_NE(DigestOf(crlf, 1 << 30, 0).digest, DigestOf(lf, 1 << 30, 0).digest);
}

TEST_F(DigestFileTest, TextModeConsumesExactlyTheLimit) {
  const std::string text = Letter("\r\n");
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  ASSERT_GT(size, 8000);
  for (std::int64_t limit : {std::int64_t{1}, std::int64_t{7}, std::int64_t{1999}, std::int64_t{2000},
                             std::int64_t{2001}, std::int64_t{6001}, size - 1, size}) {
    FileDigest d = DigestOf(text, limit, kDigestTextMode);
    EXPECT_EQ(d.result, limit);
    Digest expect(16);
    DigestText(text.substr(0, static_cast<std::size_t>(limit)).c_str(), expect.data());
    EXPECT_EQ(d.digest, expect) << limit;
  }
  // A limit beyond the end: the whole file.
  EXPECT_EQ(DigestOf(text, 1 << 30, kDigestTextMode).result, size);
}

// Text mode reports once per 2000 canonical bytes, with the count of input
// bytes consumed before the byte that filled the batch.
TEST_F(DigestFileTest, TextModeProgressAndAbort) {
  std::string text(4500, 'v');
  text[10] = ' ';
  text[11] = ' ';  // one folded blank: the 2000th canonical byte is input byte 2000
  FileDigest d = DigestOf(text, 5000, kDigestTextMode);
  EXPECT_EQ(d.result, 4500);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(std::int64_t{2000}, std::int64_t{4500}));
  EXPECT_EQ(reports[1], std::make_pair(std::int64_t{4000}, std::int64_t{4500}));

  reports.clear();
  abortAtCall = 1;
  EXPECT_EQ(DigestOf(text, 5000, kDigestTextMode).result, kDigestAborted);
  EXPECT_EQ(reports.size(), 1u);
}

// Binary mode reads 2000-byte blocks (handed out from larger reads of whole
// blocks): a file that ends inside a block returns its length, one that ends
// exactly at a block boundary before the limit gets an empty read (-3). The
// cases around 64000 bytes cross the larger reads' boundary.
TEST_F(DigestFileTest, BinaryModeBlocksShortFilesAndBoundaries) {
  std::string data;
  for (int i = 0; i < 140000; ++i) data += static_cast<char>(i * 7 + i / 256);

  const struct {
    std::size_t fileSize;
    std::int64_t limit, result;
    std::size_t reports;
  } cases[] = {
      {7000, 7000, 7000, 4},
      {7000, 5000, 5000, 3},  // the limit ends the digest
      {7000, 1, 1, 1},
      {4500, 7000, 4500, 3},              // the file ends inside a block
      {4000, 7000, kDigestEmptyRead, 3},  // ... exactly at a block boundary
      {0, 1, kDigestEmptyRead, 1},        // empty file
      {4000, 4000, 4000, 2},
      {64000, 70000, kDigestEmptyRead, 33},
      {66000, 70000, kDigestEmptyRead, 34},
      {65000, 70000, 65000, 33},
      {140000, 128001, 128001, 65},
      {139999, 1 << 30, 139999, 70},
      {140000, 1 << 30, kDigestEmptyRead, 71},
  };
  for (const auto& c : cases) {
    reports.clear();
    const std::string file = data.substr(0, c.fileSize);
    FileDigest d = DigestOf(file, c.limit, 0);
    EXPECT_EQ(d.result, c.result) << c.fileSize << "/" << c.limit;
    EXPECT_EQ(reports.size(), c.reports) << c.fileSize << "/" << c.limit;
    if (c.result >= 0) {
      EXPECT_EQ(d.digest, Md5Of(file.substr(0, static_cast<std::size_t>(c.result))));
    }
  }

  // Reports before each 2000-byte block with the count before it; the total
  // is the limit when smaller than the file.
  reports.clear();
  DigestOf(data.substr(0, 7000), 5000, 0);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expect = {{0, 5000}, {2000, 5000}, {4000, 5000}};
  EXPECT_EQ(reports, expect);
}

// Content that puts bytes the folding changes at and across the sizes where
// the digest's buffers end (its 32-byte groups, the 2000-byte batches and
// blocks, the 64 KiB reads).
std::string BoundaryContent(std::size_t size, int kind) {
  static const std::size_t boundaries[] = {15,    16,    17,    31,    32,      33,      63,     64,  65, 1999,
                                           2000,  2001,  4000,  65535, 65536,   65537,   131072, 1048575, 1048576};
  static const char white[] = {'\t', '\r', '\n', ' ', '\x7F', '\x80', '\xFF', '\0', '\x1F', '\xE9'};
  std::string s(size, 'x');
  std::uint32_t rng = 12345u + static_cast<std::uint32_t>(kind);
  for (std::size_t i = 0; i < size; ++i) {
    rng = rng * 1103515245u + 12345u;
    const unsigned r = rng >> 16;
    switch (kind) {
      case 0: s[i] = static_cast<char>('a' + i % 26); break;              // all visible
      case 1: s[i] = white[r % sizeof white]; break;                       // all white
      case 2: s[i] = static_cast<char>(r & 0xFF); break;                   // any byte
      default: s[i] = r % 7 == 0 ? ' ' : static_cast<char>('A' + r % 26);  // words with single blanks
    }
  }
  for (std::size_t b : boundaries) {
    auto put = [&](std::size_t at, char c) {
      if (at < size) s[at] = c;
    };
    switch (kind) {
      case 3: put(b - 1, '\r'), put(b, '\n'); break;           // a line end across
      case 4: put(b - 1, ' '), put(b, ' '); break;              // a dropped blank at
      case 5: put(b - 1, 'v'), put(b, ' '), put(b + 1, 'w'); break;  // a kept blank at
      case 6:                                                  // a long mixed run across
        for (std::size_t k = 0; k < 7; ++k) put(b - 3 + k, white[(b + k) % sizeof white]);
        break;
      default: break;
    }
  }
  return s;
}

// Both modes, every size around the buffers' ends and every kind of content
// agree with the byte-by-byte digest in result, digest and progress reports,
// also when the user aborts at the first or a later report; from a stream
// and from memory.
TEST(DigestFileOracle, SizesAroundEveryBufferBoundary) {
  const std::size_t sizes[] = {0,     1,     15,    16,    17,      31,      32,     33,   63, 64,
                               65,    1999,  2000,  2001,  4000,    65535,   65536,  65537, 1048575,
                               1048576, 1048577};
  for (std::size_t size : sizes) {
    for (int kind = 0; kind < 7; ++kind) {
      const std::string content = BoundaryContent(size, kind);
      std::string path = WriteTemp("boundary", content);
      std::FILE* f = std::fopen(path.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      const std::int64_t exact = std::max<std::int64_t>(1, static_cast<std::int64_t>(size));
      for (int flags : {0, kDigestTextMode}) {
        const struct {
          std::int64_t limit;
          int abortAt;
        } runs[] = {{exact, 0}, {exact + 5000, 0}, {exact, 1}, {exact, 17}, {exact - 1, 0}};
        for (const auto& run : runs) {
          if (run.limit < 1) continue;
          ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
          EXPECT_EQ(oracle::Compare(f, run.limit, flags, run.abortAt), "")
              << "size " << size << " kind " << kind << " flags " << flags << " limit " << run.limit
              << " abort at " << run.abortAt;
          // The same bytes already in memory give the same results.
          EXPECT_EQ(oracle::CompareMemory(f, content, run.limit, flags, run.abortAt), "")
              << "in memory: size " << size << " kind " << kind << " flags " << flags << " limit " << run.limit
              << " abort at " << run.abortAt;
        }
      }
      std::fclose(f);
      // The text digest in memory folds the same way (up to the first NUL).
      Digest text(16);
      DigestText(content.c_str(), text.data());
      EXPECT_EQ(text, Md5Of(oracle::Canonical(content.substr(0, std::strlen(content.c_str())))))
          << "size " << size << " kind " << kind;
    }
  }
}

// Binary mode in memory past the end of the bytes: as with a stream, the end
// is found by a read that yields nothing after the last byte, so a stretch
// that ends with a whole block asks once more and gets nothing.
TEST_F(DigestFileTest, BinaryModeInMemoryPastTheEnd) {
  struct Case {
    std::size_t size;
    std::int64_t limit;
    std::int64_t result;
    std::size_t reports;
  };
  const Case cases[] = {
      {0, 1, kDigestEmptyRead, 1},   {1, 2, 1, 1},    {1999, 5000, 1999, 1},        {2000, 2001, kDigestEmptyRead, 2},
      {4000, 9000, kDigestEmptyRead, 3}, {5000, 9000, 5000, 3}, {64000, 70000, kDigestEmptyRead, 33},
      {64001, 70000, 64001, 33},
  };
  for (const Case& c : cases) {
    reports.clear();
    const std::string bytes = BoundaryContent(c.size, 2);
    Digest d(16);
    EXPECT_EQ(DigestMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<std::int64_t>(bytes.size()), d.data(), c.limit, 0),
              c.result)
        << c.size << " of " << c.limit;
    EXPECT_EQ(reports.size(), c.reports) << c.size << " of " << c.limit;
    if (c.result >= 0) {
      EXPECT_EQ(d, Md5Of(bytes)) << c.size;
    }
  }
}

// A digest that the progress hook starts in the middle of another (the
// window's hook lets other work run) leaves the first one's buffers alone.
std::string nestedText;
Digest nestedDigest;
void NestingHook(std::int64_t, std::int64_t) {
  if (!nestedDigest.empty()) return;
  nestedDigest.assign(16, 0);
  for (int flags : {kDigestTextMode, 0}) {
    DigestMemory(reinterpret_cast<const unsigned char*>(nestedText.data()),
                 static_cast<std::int64_t>(nestedText.size()), nestedDigest.data(),
                 static_cast<std::int64_t>(nestedText.size()), flags);
  }
}

TEST_F(DigestFileTest, ADigestInsideAnotherKeepsBothApart) {
  const std::string outer = BoundaryContent(70000, 3);
  nestedText = BoundaryContent(5000, 5);
  for (int flags : {kDigestTextMode, 0}) {
    nestedDigest.clear();
    SetProgressHook(NestingHook);
    Digest got(16);
    const std::int64_t n = DigestMemory(reinterpret_cast<const unsigned char*>(outer.data()),
                                        static_cast<std::int64_t>(outer.size()), got.data(),
                                        static_cast<std::int64_t>(outer.size()), flags);
    SetProgressHook(nullptr);
    EXPECT_EQ(n, static_cast<std::int64_t>(outer.size())) << flags;
    EXPECT_EQ(got, Md5Of(flags ? oracle::Canonical(outer) : outer)) << flags;
    EXPECT_EQ(nestedDigest, Md5Of(nestedText)) << flags;  // the binary one, done last
  }
}

TEST_F(DigestFileTest, BinaryAbortDuringTheFirstBlock) {
  abortAtCall = 1;
  EXPECT_EQ(DigestOf(std::string(7000, 'x'), 7000, 0).result, kDigestAborted);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, 0);
}

TEST_F(DigestFileTest, AbortFlagIsClearedAtTheStart) {
  SetAbortFlag();
  EXPECT_EQ(DigestOf(std::string(3000, 'x'), 3000, 0).result, 3000);
  EXPECT_FALSE(AbortFlagSet());
}

TEST_F(DigestFileTest, DigestStartsAtTheCurrentPosition) {
  std::string path = WriteTemp("positioned", "skipTHE DATA");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 4, SEEK_SET), 0);
  Digest d(16);
  EXPECT_EQ(DigestFile(f, d.data(), 100, 0), 8);
  std::fclose(f);
  EXPECT_EQ(d, Md5Of("THE DATA"));
}

TEST_F(DigestFileTest, StreamFailures) {
  // A stream that cannot tell its position (a pipe).
  int fds[2];
  ASSERT_TRUE(testing::MakePipe(fds));
  std::FILE* pipeIn = fdopen(fds[0], "rb");
  ASSERT_NE(pipeIn, nullptr);
  Digest d(16);
  EXPECT_EQ(DigestFile(pipeIn, d.data(), 10, 0), kDigestTellFailed);
  std::fclose(pipeIn);
  close(fds[1]);
}

// A stream opened only for writing: reading fails. Text mode reports the
// read error; binary mode's first read yields nothing, which it reports
// first. (Windows' C runtime reads nothing from such a stream without
// calling it an error.)
TEST_F(DigestFileTest, AStreamOpenedOnlyForWriting) {
  Digest d(16);
  std::string path = WriteTemp("writeonly", "");
  std::FILE* w = std::fopen(path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  std::fputs("some bytes", w);
  std::fflush(w);
  std::rewind(w);
  EXPECT_EQ(DigestFile(w, d.data(), 10, kDigestTextMode), kDigestReadError);
  std::clearerr(w);
  std::rewind(w);
  EXPECT_EQ(DigestFile(w, d.data(), 10, 0), kDigestEmptyRead);
  std::fclose(w);
}

TEST(KeyedFileDigest, AbsorbsTheKeyAfterEveryChunkAndAfterTheLastRead) {
  unsigned char key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(0xA0 + i);
  const std::string k(reinterpret_cast<const char*>(key), 16);
  std::string data;
  for (int i = 0; i < 40; ++i) data += static_cast<char>('A' + i);
  const struct {
    std::size_t size;
    std::string absorbed;
  } cases[] = {
      {32, data.substr(0, 16) + k + data.substr(16, 16) + k + k},
      {0, k},
      {20, data.substr(0, 16) + k + data.substr(16, 4) + k},
      {16, data.substr(0, 16) + k + k},
  };
  for (const auto& c : cases) {
    std::string path = WriteTemp("keyed", data.substr(0, c.size));
    Digest d(16);
    EXPECT_EQ(KeyedFileDigest(path, key, d.data()), 0);
    EXPECT_EQ(d, Md5Of(c.absorbed)) << c.size;
  }
  Digest d(16);
  EXPECT_EQ(KeyedFileDigest((qlx::testing::FreshDir("keyed") / "missing").string(), key, d.data()), -1);
}

TEST(HexToBytes, ReadsPairsFirstPairFirst) {
  unsigned char out[16];
  HexToBytes("00112233445566778899aAbBcCdDeEfF", out);
  const unsigned char expect[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(0, std::memcmp(out, expect, 16));
  // A digest printed with "%02x" reads back to itself.
  Digest d = Md5Of("abc");
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
  HexToBytes(text, out);
  EXPECT_EQ(0, std::memcmp(out, d.data(), 16));
  // A short or damaged text never reads past its end; missing bytes are 0.
  HexToBytes("0102zz", out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(out[i], 0) << i;
}

}  // namespace
}  // namespace qlx
