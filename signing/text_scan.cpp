#include "signing/text_scan.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

bool ScanHexField(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, int width, bool strict,
                  std::uint32_t* value) {
  std::ptrdiff_t p = *pos;
  if (!text || p < 0) return false;
  while (p < length && text[p] != '\0' && IsScanSpace(static_cast<unsigned char>(text[p]))) ++p;
  std::uint32_t v = 0;
  int digits = 0;
  if (width == 8 && length - p >= 8) {
    // The block's words are eight digits: all eight at once, and the loop
    // below only for a shorter run.
    int any = 0;
    std::uint32_t w = 0;
    for (int i = 0; i < 8; ++i) {
      const int d = HexDigitValue(static_cast<unsigned char>(text[p + i]));
      any |= d;  // negative once a byte is no digit
      w = (w << 4) | static_cast<std::uint32_t>(d & 0xF);
    }
    if (any >= 0) {
      v = w;
      digits = 8;
      p += 8;
    }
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
        int any = 0;
        std::uint32_t w = 0;
        for (int k = 0; k < 8; ++k) {
          const int d = HexDigitValue(static_cast<unsigned char>(text[p + k]));
          any |= d;
          w = (w << 4) | static_cast<std::uint32_t>(d & 0xF);
        }
        if (any >= 0) {
          out->w[i] = w;
          if (!lineEnds) {
            p += 9;
            continue;
          }
          const std::ptrdiff_t le = FindLineEnd(text + p + 8, length - p - 8);
          if (le < 0) return false;
          p += 8 + le;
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
