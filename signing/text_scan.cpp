#include "signing/text_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/memory.h"

namespace qlx {

std::ptrdiff_t FindLineEnd(const char* text, std::ptrdiff_t length) {
  if (!text || length < 1) return -3;
  std::ptrdiff_t i = 0;
  while (i < length - 1 && text[i] != '\r' && text[i] != '\n') ++i;
  const char c = text[i];
  if (c != '\r' && c != '\n') return -3;
  // The stop position may be the last character: its successor lies outside
  // the text and counts as no character at all.
  if (i + 1 < length) {
    const char d = text[i + 1];
    if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) return i + 2;
  }
  return i + 1;
}

namespace {

// Each byte's value as a hexadecimal digit, or -1: one load per digit, as
// the block's 70 words are read from every file checked.
constexpr struct HexDigits {
  signed char value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c) {
      value[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                 : -1);
    }
  }
} kHexDigits;

inline int HexDigitValue(unsigned char c) { return kHexDigits.value[c]; }

// Eight bytes read as hexadecimal digits at once, in one 64-bit word. Every
// file's block holds some seventy eight-digit words, and a table load per
// digit cost more than the rest of the block's reading together.
struct HexRun {
  int digits;           // how many of the bytes, from the first on, are digits: 0 to 8
  std::uint32_t value;  // those digits' value in its top 4 * digits bits (the rest is of no use)
};

inline HexRun ReadHexRun8(const char* p) {
  constexpr std::uint64_t kEach = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x80 * kEach;
  const std::uint64_t x = LoadLE64(reinterpret_cast<const unsigned char*>(p));
  // With the top bits cleared, adding (0x80 - lo) to every byte sets its top
  // bit exactly when the byte is lo or above, and no sum carries into the
  // next byte. A byte with its top bit set is no digit at all.
  const std::uint64_t b = x & ~kHigh;
  const std::uint64_t atLeast0 = b + (0x80 - '0') * kEach;
  const std::uint64_t above9 = b + (0x7F - '9') * kEach;
  // OR 0x20 maps 'A'-'F' onto 'a'-'f' and nothing else onto them.
  const std::uint64_t folded = b | (0x20 * kEach);
  const std::uint64_t atLeastA = folded + (0x80 - 'a') * kEach;
  const std::uint64_t aboveF = folded + (0x7F - 'f') * kEach;
  const std::uint64_t letter = atLeastA & ~aboveF & kHigh;
  const std::uint64_t digit = (atLeast0 & ~above9 & kHigh) | letter;
  const std::uint64_t notDigit = (~digit & kHigh) | (x & kHigh);
  const int digits = notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
  // Each byte's low four bits are its value as a decimal digit; a letter's
  // is 9 more. Then the eight nibbles, first byte highest, into 32 bits.
  std::uint64_t nib = ((x & 0x0F * kEach) + (letter >> 7) * 9) & 0x0F * kEach;
  nib = ((nib << 4) | (nib >> 8)) & 0x00FF00FF00FF00FFu;  // byte pairs, first one high
  nib = (nib | (nib >> 8)) & 0x0000FFFF0000FFFFu;
  nib = (nib | (nib >> 16)) & 0xFFFFFFFFu;  // the four bytes, first one lowest
  const auto v = static_cast<std::uint32_t>(nib);
  return {digits, (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24)};
}

}  // namespace

bool ScanHexField(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, int width, bool strict,
                  std::uint32_t* value) {
  std::ptrdiff_t p = *pos;
  if (!text || p < 0) return false;
  while (p < length && text[p] != '\0' && IsScanSpace(static_cast<unsigned char>(text[p]))) ++p;
  std::uint32_t v = 0;
  int digits = 0;
  if (width >= 1 && width <= 8 && length - p >= 8) {
    // Up to eight digits at once; the loop below only near the text's end.
    const HexRun run = ReadHexRun8(text + p);
    digits = std::min(run.digits, width);
    if (digits == 0) return false;
    v = digits == 8 ? run.value : run.value >> (32 - 4 * digits);
    p += digits;
  }
  while (p < length && digits < width) {
    const int d = HexDigitValue(static_cast<unsigned char>(text[p]));
    if (d < 0) break;
    v = (v << 4) | static_cast<std::uint32_t>(d);
    ++digits;
    ++p;
  }
  if (digits == 0) return false;
  // A longer run would not fit the 32 bits of a word (and a wider `long`
  // would silently keep more of it): such a word is malformed.
  if (strict && p < length && HexDigitValue(static_cast<unsigned char>(text[p])) >= 0) return false;
  *value = v;
  *pos = p;
  return true;
}

bool ScanWordRun(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, BigNum* out) {
  std::ptrdiff_t p = *pos;
  for (int i = 0; i < kBigNumWords; ++i) {
    // The usual layout first: eight digits right here and their separator
    // after them. What the general reading below makes of it is the same.
    if (text && p >= 0 && length - p >= 9) {
      const char sep = text[p + 8];
      const bool lineEnds = i % 8 == 7;
      if (lineEnds ? sep == '\r' || sep == '\n' : sep == ' ') {
        if (const HexRun run = ReadHexRun8(text + p); run.digits == 8) {
          out->w[i] = run.value;
          p += 9;
          // A line end of two characters (CR LF or LF CR) when the second
          // lies inside the text.
          if (lineEnds && p < length && (text[p] == '\r' || text[p] == '\n') && text[p] != sep) ++p;
          continue;
        }
      }
    }
    std::ptrdiff_t q = p;
    if (!ScanHexWord(text, length, &q, &out->w[i])) return false;
    std::ptrdiff_t s = p;
    if (i % 8 != 7) {
      while (s < length && text[s] != '\0' && text[s] != ' ') ++s;
      if (s >= length || text[s] != ' ') return false;
      p = s + 1;
      continue;
    }
    // The line end after every eighth word, in any of the four styles.
    while (s < length && text[s] != '\0' && text[s] != '\n' && text[s] != '\r') ++s;
    if (s >= length || text[s] == '\0') return false;
    const std::ptrdiff_t le = FindLineEnd(text + s, length - s);
    if (le < 0) return false;
    p = s + le;
  }
  *pos = p;
  return true;
}

std::ptrdiff_t FindBytes(const char* text, std::ptrdiff_t length, std::ptrdiff_t from, std::string_view needle) {
  const auto n = static_cast<std::ptrdiff_t>(needle.size());
  if (!text || from < 0 || n == 0 || length - from < n) return -1;
  const char* end = text + length;
  const char* hit = std::search(text + from, end, needle.begin(), needle.end());
  return hit == end ? -1 : hit - text;
}

std::ptrdiff_t FindLastBytes(const char* text, std::ptrdiff_t length, std::string_view needle) {
  const auto n = static_cast<std::ptrdiff_t>(needle.size());
  if (!text || n == 0 || length < n) return -1;
  // Only where the first byte matches is the rest compared: a memcmp at every
  // position cost a tenth of a small file's check.
  const char first = needle[0];
  const char* const rest = needle.data() + 1;
  const auto restLen = static_cast<std::size_t>(n - 1);
  std::size_t span = static_cast<std::size_t>(length - n + 1);  // candidate starts are text[0, span)
  while (span > 0) {
    const void* hit = platform::FindLastByte(text, first, span);
    if (!hit) return -1;
    const auto i = static_cast<const char*>(hit) - text;
    if (std::memcmp(text + i + 1, rest, restLen) == 0) return i;
    span = static_cast<std::size_t>(i);
  }
  return -1;
}

std::ptrdiff_t BoundedStrlen(const char* text, std::ptrdiff_t length) {
  if (!text || length <= 0) return 0;
  const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(length));
  return nul ? static_cast<const char*>(nul) - text : length;
}

}  // namespace qlx
