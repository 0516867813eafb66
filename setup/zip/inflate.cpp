#include "setup/zip/inflate.h"

#include <cstring>
#include <new>

#include "platform/byte_order.h"

namespace qlx {
namespace {

// Decoding-table entry, 32 bits:
//   bits  0..7   bits to drop: a leaf's code length plus its extra bits,
//                a link's first-level width
//   bits  8..11  a leaf's code length (where its extra bits begin),
//                a link's second-level width
//   bits 12..15  kind (below); a length or distance leaf has none of them
//   bits 16..31  literal byte, length or distance base, or subtable offset
constexpr std::uint32_t kLiteral = 0x1000;
constexpr std::uint32_t kEndOfBlock = 0x2000;
constexpr std::uint32_t kLink = 0x4000;
constexpr std::uint32_t kInvalid = 0x8000;

constexpr unsigned kMaxCodeLength = 15;

// First-level widths: 9 and 6 bits for the codes of dynamic blocks, 7 and 5
// for the fixed ones; longer codes go through a second-level table.
constexpr unsigned kDynamicLitBits = 9;
constexpr unsigned kDynamicDistBits = 6;
constexpr unsigned kFixedLitBits = 7;
constexpr unsigned kFixedDistBits = 5;
constexpr unsigned kCodeLenBits = 7;

// Room for the worst case: every code longer than the first level in a
// subtable of its own at the largest width. The literal/length code is
// complete (checked before building), so it stays far below its bound; an
// incomplete distance code may come close to its own.
constexpr std::size_t kLitCapacity = (1u << kDynamicLitBits) + 288u * (1u << (kMaxCodeLength - kDynamicLitBits));
constexpr std::size_t kDistCapacity = (1u << kDynamicDistBits) + 32u * (1u << (kMaxCodeLength - kDynamicDistBits));

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class TableKind { LitLen, Dist, CodeLen };

inline std::uint32_t Leaf(TableKind kind, unsigned symbol, unsigned codeLength) {
  std::uint32_t flags = 0, value = 0, extra = 0;
  switch (kind) {
    case TableKind::LitLen:
      if (symbol < 256) {
        flags = kLiteral;
        value = symbol;
      } else if (symbol == 256) {
        flags = kEndOfBlock;
      } else if (symbol < 286) {
        value = kLengthBase[symbol - 257];
        extra = kLengthExtra[symbol - 257];
      } else {
        flags = kInvalid;  // 286 and 287 take part in the code but mean nothing
      }
      break;
    case TableKind::Dist:
      if (symbol < 30) {
        value = kDistBase[symbol];
        extra = kDistExtra[symbol];
      } else {
        flags = kInvalid;
      }
      break;
    case TableKind::CodeLen:
      value = symbol;
      break;
  }
  return (value << 16) | flags | (codeLength << 8) | (codeLength + extra);
}

struct CodeShape {
  bool overSubscribed = false;
  bool incomplete = false;
};

// Builds a canonical-code decoding table from code lengths. Slots that no
// code reaches (incomplete codes) are marked invalid. An over-subscribed
// code is reported and no table is built.
CodeShape BuildTable(const std::uint8_t* lengths, unsigned count, TableKind kind, unsigned rootBits,
                     std::uint32_t* table, std::size_t capacity) {
  CodeShape shape;
  unsigned lengthCount[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++lengthCount[lengths[s]];
  lengthCount[0] = 0;
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    left = left * 2 - static_cast<int>(lengthCount[len]);
    if (left < 0) {
      shape.overSubscribed = true;
      return shape;
    }
  }
  shape.incomplete = left > 0;

  // Symbols sorted by code length, then by value: the canonical code order.
  unsigned offset[kMaxCodeLength + 2];
  offset[1] = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) offset[len + 1] = offset[len] + lengthCount[len];
  const unsigned codes = offset[kMaxCodeLength + 1];
  std::uint16_t sorted[288];
  for (unsigned s = 0; s < count; ++s)
    if (lengths[s] != 0) sorted[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);

  // Each code's bits in the order they arrive (the stream sends them
  // most significant first, the bit buffer holds them least significant first).
  std::uint16_t reversed[288];
  {
    unsigned nextCode[kMaxCodeLength + 1];
    unsigned code = 0;
    nextCode[0] = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
      code = (code + lengthCount[len - 1]) << 1;
      nextCode[len] = code;
    }
    for (unsigned i = 0; i < codes; ++i) {
      const unsigned len = lengths[sorted[i]];
      unsigned c = nextCode[len]++, r = 0;
      for (unsigned b = 0; b < len; ++b, c >>= 1) r = (r << 1) | (c & 1);
      reversed[i] = static_cast<std::uint16_t>(r);
    }
  }

  const unsigned rootSize = 1u << rootBits;
  const unsigned rootMask = rootSize - 1;
  for (unsigned i = 0; i < rootSize; ++i) table[i] = kInvalid;
  unsigned i = 0;
  for (; i < codes && lengths[sorted[i]] <= rootBits; ++i) {
    const unsigned len = lengths[sorted[i]];
    const std::uint32_t entry = Leaf(kind, sorted[i], len);
    for (unsigned slot = reversed[i]; slot < rootSize; slot += 1u << len) table[slot] = entry;
  }
  // Longer codes, grouped by their first rootBits bits (each group is a run
  // in canonical order); each group gets a subtable as wide as its longest
  // code needs.
  std::size_t used = rootSize;
  while (i < codes) {
    const unsigned prefix = reversed[i] & rootMask;
    unsigned end = i, widest = 0;
    for (; end < codes && (reversed[end] & rootMask) == prefix; ++end)
      if (lengths[sorted[end]] > widest) widest = lengths[sorted[end]];
    const unsigned subBits = widest - rootBits;
    const std::size_t subSize = std::size_t{1} << subBits;
    if (used + subSize > capacity) {  // cannot happen within the bounds above
      shape.overSubscribed = true;
      return shape;
    }
    for (std::size_t k = 0; k < subSize; ++k) table[used + k] = kInvalid;
    table[prefix] = (static_cast<std::uint32_t>(used) << 16) | kLink | (subBits << 8) | rootBits;
    for (; i < end; ++i) {
      const unsigned rel = lengths[sorted[i]] - rootBits;
      const std::uint32_t entry = Leaf(kind, sorted[i], rel);
      for (std::size_t slot = reversed[i] >> rootBits; slot < subSize; slot += std::size_t{1} << rel)
        table[used + slot] = entry;
    }
    used += subSize;
  }
  return shape;
}

struct FixedTables {
  // 128 first-level slots and up to 104 subtables of 4 (the code is
  // complete, so far fewer are used).
  std::uint32_t lit[(1u << kFixedLitBits) + 104 * 4];
  std::uint32_t dist[1u << kFixedDistBits];
  FixedTables() {
    std::uint8_t lengths[288];
    for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    BuildTable(lengths, 288, TableKind::LitLen, kFixedLitBits, lit, sizeof lit / sizeof lit[0]);
    for (unsigned s = 0; s < 32; ++s) lengths[s] = 5;
    BuildTable(lengths, 32, TableKind::Dist, kFixedDistBits, dist, sizeof dist / sizeof dist[0]);
  }
};

// Built at the first fixed block and kept.
const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}


inline void Copy8(unsigned char* d, const unsigned char* s) {
  std::uint64_t v;
  std::memcpy(&v, s, 8);
  std::memcpy(d, &v, 8);
}

inline void Copy16(unsigned char* d, const unsigned char* s) {
  unsigned char v[16];
  std::memcpy(v, s, 16);
  std::memcpy(d, v, 16);
}

// The output buffer holds the 32768-byte history followed by the 32768
// bytes being filled, so that every distance reaches back without wrapping.
// After a full history piece is written the buffer slides down by 32768.
// The slack takes the longest match past the fill limit and the copy loop's
// overshoot.
constexpr std::size_t kHalf = kInflateWindowSize;
constexpr std::size_t kSlack = 258 + 32;

struct Buffers {
  unsigned char window[2 * kHalf + kSlack];
  unsigned char input[kInflateInputBlock];
  std::uint32_t lit[kLitCapacity];
  std::uint32_t dist[kDistCapacity];
};

class Decoder {
 public:
  Decoder(InflateSource& source, InflateSink& sink, Buffers& b) : source_(source), sink_(sink), b_(b) {}

  InflateStatus Run();

 private:
  bool RefillSlow();
  bool Need(unsigned n) { return bitcnt_ >= n || RefillSlow(); }
  unsigned TakeBits(unsigned n) {
    const unsigned v = static_cast<unsigned>(bitbuf_ & ((std::uint64_t{1} << n) - 1));
    bitbuf_ >>= n;
    bitcnt_ -= n;
    return v;
  }
  bool FlushPiece();
  bool FinalFlush();
  bool StoredBlock();
  bool DynamicBlock();
  bool HuffmanBlock(const std::uint32_t* lit, unsigned litBits, const std::uint32_t* dist, unsigned distBits);
  // Bad data read from the zero bytes that stand in after the end of the
  // input means the input ended early.
  bool Fail(InflateStatus s) {
    if (s == InflateStatus::DataError && bitcnt_ < padBytes_ * 8) s = InflateStatus::EndOfInput;
    status_ = s;
    return false;
  }
  std::uint64_t Consumed() const {
    const std::uint64_t inBuffer = static_cast<std::uint64_t>(inEnd_ - inPtr_);
    const unsigned bufferedBytes = bitcnt_ / 8;
    const unsigned realBuffered = bufferedBytes > padBytes_ ? bufferedBytes - padBytes_ : 0;
    return totalRead_ - inBuffer - realBuffered;
  }
  void ReportConsumed() {
    const std::uint64_t now = Consumed();
    if (now > reported_) {
      source_.Consumed(static_cast<std::size_t>(now - reported_));
      reported_ = now;
    }
  }

  InflateSource& source_;
  InflateSink& sink_;
  Buffers& b_;
  InflateStatus status_ = InflateStatus::Ok;

  std::uint64_t bitbuf_ = 0;
  unsigned bitcnt_ = 0;
  unsigned padBytes_ = 0;  // zero bytes appended to the bit buffer after the end of the input
  bool atEnd_ = false;
  const unsigned char* inPtr_ = nullptr;
  const unsigned char* inEnd_ = nullptr;
  std::uint64_t totalRead_ = 0;
  std::uint64_t reported_ = 0;

  std::size_t wpos_ = 0;     // next output byte in the window
  std::size_t flushed_ = 0;  // first byte not yet written
};

// Tops the bit buffer up to at least 56 bits, byte by byte, reading the next
// input block when the current one is used up. After the end of the input
// zero bytes stand in, and using any of their bits ends the member.
bool Decoder::RefillSlow() {
  while (bitcnt_ < 56) {
    if (bitcnt_ < padBytes_ * 8) return Fail(InflateStatus::EndOfInput);
    if (inPtr_ < inEnd_) {
      bitbuf_ |= static_cast<std::uint64_t>(*inPtr_++) << bitcnt_;
      bitcnt_ += 8;
    } else if (!atEnd_) {
      ReportConsumed();
      const long n = source_.Read(b_.input, kInflateInputBlock);
      if (n < 0) return Fail(InflateStatus::ReadError);
      if (n == 0) {
        atEnd_ = true;
      } else {
        inPtr_ = b_.input;
        inEnd_ = b_.input + n;
        totalRead_ += static_cast<std::uint64_t>(n);
      }
    } else {
      bitcnt_ += 8;
      ++padBytes_;
    }
  }
  if (bitcnt_ < padBytes_ * 8) return Fail(InflateStatus::EndOfInput);
  return true;
}

// Writes one full 32768-byte piece and slides the history down when the
// buffer's upper half has been written.
bool Decoder::FlushPiece() {
  if (!sink_.Write(b_.window + flushed_, kHalf)) return Fail(InflateStatus::WriteError);
  flushed_ += kHalf;
  if (flushed_ == 2 * kHalf) {
    std::memmove(b_.window, b_.window + kHalf, wpos_ - kHalf);
    wpos_ -= kHalf;
    flushed_ = kHalf;
  }
  return true;
}

bool Decoder::FinalFlush() {
  if (wpos_ - flushed_ > kHalf && !FlushPiece()) return false;
  if (wpos_ > flushed_ && !sink_.Write(b_.window + flushed_, wpos_ - flushed_))
    return Fail(InflateStatus::WriteError);
  flushed_ = wpos_;
  return true;
}

bool Decoder::StoredBlock() {
  bitbuf_ >>= bitcnt_ & 7;
  bitcnt_ &= ~7u;
  if (!Need(32)) return false;
  const unsigned len = TakeBits(16);
  const unsigned nlen = TakeBits(16);
  if (len != (~nlen & 0xFFFF)) return Fail(InflateStatus::DataError);
  if (bitcnt_ < padBytes_ * 8) return Fail(InflateStatus::EndOfInput);

  std::size_t remaining = len;
  // First the whole bytes still in the bit buffer, then straight from the
  // input blocks.
  while (remaining > 0 && bitcnt_ / 8 > padBytes_) {
    if (wpos_ >= flushed_ + kHalf && !FlushPiece()) return false;
    b_.window[wpos_++] = static_cast<unsigned char>(TakeBits(8));
    --remaining;
  }
  if (remaining == 0) return true;
  if (padBytes_ > 0) return Fail(InflateStatus::EndOfInput);
  bitbuf_ = 0;
  bitcnt_ = 0;
  while (remaining > 0) {
    if (inPtr_ == inEnd_) {
      if (atEnd_) return Fail(InflateStatus::EndOfInput);
      ReportConsumed();
      const long n = source_.Read(b_.input, kInflateInputBlock);
      if (n < 0) return Fail(InflateStatus::ReadError);
      if (n == 0) return Fail(InflateStatus::EndOfInput);
      inPtr_ = b_.input;
      inEnd_ = b_.input + n;
      totalRead_ += static_cast<std::uint64_t>(n);
    }
    if (wpos_ >= flushed_ + kHalf && !FlushPiece()) return false;
    std::size_t n = remaining;
    const std::size_t inAvail = static_cast<std::size_t>(inEnd_ - inPtr_);
    const std::size_t room = flushed_ + kHalf - wpos_;
    if (n > inAvail) n = inAvail;
    if (n > room) n = room;
    std::memcpy(b_.window + wpos_, inPtr_, n);
    wpos_ += n;
    inPtr_ += n;
    remaining -= n;
  }
  return true;
}

bool Decoder::DynamicBlock() {
  if (!Need(14)) return false;
  const unsigned hlit = TakeBits(5) + 257;
  const unsigned hdist = TakeBits(5) + 1;
  const unsigned hclen = TakeBits(4) + 4;
  if (hlit > 288 || hdist > 32) return Fail(InflateStatus::DataError);

  std::uint8_t lengths[288 + 32] = {};
  for (unsigned i = 0; i < hclen; ++i) {
    if (!Need(3)) return false;
    lengths[kCodeLenOrder[i]] = static_cast<std::uint8_t>(TakeBits(3));
  }
  std::uint32_t codeLenTable[1u << kCodeLenBits];
  const CodeShape clShape = BuildTable(lengths, 19, TableKind::CodeLen, kCodeLenBits, codeLenTable,
                                       sizeof codeLenTable / sizeof codeLenTable[0]);
  if (clShape.overSubscribed || clShape.incomplete) return Fail(InflateStatus::DataError);

  const unsigned total = hlit + hdist;
  unsigned n = 0;
  while (n < total) {
    if (!Need(7 + 7)) return false;
    const std::uint32_t e = codeLenTable[bitbuf_ & ((1u << kCodeLenBits) - 1)];
    TakeBits(e & 0xFF);
    const unsigned symbol = e >> 16;
    if (symbol < 16) {
      lengths[n++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    unsigned repeat;
    std::uint8_t value = 0;
    if (symbol == 16) {
      if (n == 0) return Fail(InflateStatus::DataError);  // nothing to repeat
      value = lengths[n - 1];
      repeat = 3 + TakeBits(2);
    } else if (symbol == 17) {
      repeat = 3 + TakeBits(3);
    } else {
      repeat = 11 + TakeBits(7);
    }
    if (n + repeat > total) return Fail(InflateStatus::DataError);
    while (repeat--) lengths[n++] = value;
  }

  const CodeShape litShape =
      BuildTable(lengths, hlit, TableKind::LitLen, kDynamicLitBits, b_.lit, kLitCapacity);
  if (litShape.overSubscribed || litShape.incomplete) return Fail(InflateStatus::DataError);
  // An incomplete distance code is accepted (unused codes fail when met);
  // an empty one leaves every slot invalid, so any match in the block fails.
  const CodeShape distShape =
      BuildTable(lengths + hlit, hdist, TableKind::Dist, kDynamicDistBits, b_.dist, kDistCapacity);
  if (distShape.overSubscribed) return Fail(InflateStatus::DataError);
  return HuffmanBlock(b_.lit, kDynamicLitBits, b_.dist, kDynamicDistBits);
}

// The hot loop. Keeps the bit buffer, the input pointer and the output
// position in locals; every iteration starts with at least 56 bits in the
// buffer, enough for a length code with its extra bits and a distance code
// with its extra bits (at most 20 + 28).
bool Decoder::HuffmanBlock(const std::uint32_t* lit, unsigned litBits, const std::uint32_t* dist,
                           unsigned distBits) {
  const std::uint64_t litMask = (std::uint64_t{1} << litBits) - 1;
  const std::uint64_t distMask = (std::uint64_t{1} << distBits) - 1;
  unsigned char* const window = b_.window;

  std::uint64_t bb = bitbuf_;
  unsigned bc = bitcnt_;
  const unsigned char* ip = inPtr_;
  std::size_t wp = wpos_;
  std::size_t limit = flushed_ + kHalf;

#define QLX_SAVE() (bitbuf_ = bb, bitcnt_ = bc, inPtr_ = ip, wpos_ = wp)
#define QLX_LOAD() (bb = bitbuf_, bc = bitcnt_, ip = inPtr_, wp = wpos_, limit = flushed_ + kHalf)

  for (;;) {
    if (inEnd_ - ip >= 8) {
      bb |= LoadLE64(ip) << bc;
      ip += (63 - bc) >> 3;
      bc |= 56;
    } else {
      QLX_SAVE();
      if (!RefillSlow()) return false;
      QLX_LOAD();
    }

    std::uint32_t e = lit[bb & litMask];
    if (e & kLink) {
      bb >>= e & 0xFF;
      bc -= e & 0xFF;
      e = lit[(e >> 16) + (bb & ((std::uint64_t{1} << ((e >> 8) & 0xF)) - 1))];
    }
    if (e & kLiteral) {
      if (wp >= limit) {
        QLX_SAVE();
        if (!FlushPiece()) return false;
        QLX_LOAD();
      }
      window[wp++] = static_cast<unsigned char>(e >> 16);
      bb >>= e & 0xFF;
      bc -= e & 0xFF;
      // A second literal fits in what is left (56 - 2 * 15 bits).
      std::uint32_t e2 = lit[bb & litMask];
      if ((e2 & kLiteral) && wp < limit) {
        window[wp++] = static_cast<unsigned char>(e2 >> 16);
        bb >>= e2 & 0xFF;
        bc -= e2 & 0xFF;
      }
      continue;
    }
    if (e & (kEndOfBlock | kInvalid)) {
      bb >>= e & 0xFF;
      bc -= e & 0xFF;
      QLX_SAVE();
      if (e & kInvalid) return Fail(InflateStatus::DataError);
      return true;
    }

    const unsigned lenTotal = e & 0xFF;
    const std::size_t length = (e >> 16) + ((bb & ((std::uint64_t{1} << lenTotal) - 1)) >> ((e >> 8) & 0xF));
    bb >>= lenTotal;
    bc -= lenTotal;

    std::uint32_t d = dist[bb & distMask];
    if (d & kLink) {
      bb >>= d & 0xFF;
      bc -= d & 0xFF;
      d = dist[(d >> 16) + (bb & ((std::uint64_t{1} << ((d >> 8) & 0xF)) - 1))];
    }
    if (d & kInvalid) {
      QLX_SAVE();
      return Fail(InflateStatus::DataError);
    }
    const unsigned distTotal = d & 0xFF;
    const std::size_t distance = (d >> 16) + ((bb & ((std::uint64_t{1} << distTotal) - 1)) >> ((d >> 8) & 0xF));
    bb >>= distTotal;
    bc -= distTotal;

    if (wp >= limit) {
      QLX_SAVE();
      if (!FlushPiece()) return false;
      QLX_LOAD();
    }
    // Everything before wp is real output, so this is the only check needed
    // for a distance reaching back before the start of the member.
    if (distance > wp) {
      QLX_SAVE();
      return Fail(InflateStatus::DataError);
    }
    unsigned char* out = window + wp;
    const unsigned char* from = out - distance;
    unsigned char* const end = out + length;
    if (distance >= 16) {
      do {
        Copy16(out, from);
        out += 16;
        from += 16;
      } while (out < end);
    } else if (distance >= 8) {
      do {
        Copy8(out, from);
        out += 8;
        from += 8;
      } while (out < end);
    } else if (distance == 1) {
      std::memset(out, *from, length);
    } else {
      for (std::size_t k = 0; k < length; ++k) out[k] = from[k];
    }
    wp += length;
  }
#undef QLX_SAVE
#undef QLX_LOAD
}

InflateStatus Decoder::Run() {
  for (;;) {
    if (!Need(3)) return status_;
    const unsigned final = TakeBits(1);
    const unsigned type = TakeBits(2);
    bool ok;
    switch (type) {
      case 0:
        ok = StoredBlock();
        break;
      case 1: {
        const FixedTables& fixed = Fixed();
        ok = HuffmanBlock(fixed.lit, kFixedLitBits, fixed.dist, kFixedDistBits);
        break;
      }
      case 2:
        ok = DynamicBlock();
        break;
      default:
        ok = Fail(InflateStatus::DataError);
        break;
    }
    if (!ok) return status_;
    if (final) break;
  }
  if (bitcnt_ < padBytes_ * 8) return InflateStatus::EndOfInput;
  ReportConsumed();
  if (!FinalFlush()) return status_;
  return InflateStatus::Ok;
}

}  // namespace

InflateStatus Inflate(InflateSource& source, InflateSink& sink) {
  // new without () leaves the buffers uninitialised: every byte is written
  // before it is read.
  Buffers* buffers = new (std::nothrow) Buffers;
  if (buffers == nullptr) return InflateStatus::NoMemory;
  Decoder decoder(source, sink, *buffers);
  const InflateStatus status = decoder.Run();
  delete buffers;
  return status;
}

}  // namespace qlx
