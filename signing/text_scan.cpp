#include "signing/text_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
struct HexBytes {
  std::uint64_t notDigit;  // the top bit of every byte that is no digit
  std::uint32_t value;     // the eight bytes' value, first byte highest, as if all were digits
};

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kTopBits = 0x80 * kEachByte;

inline HexBytes DecodeHex8(const char* p) {
  const std::uint64_t x = LoadLE64(reinterpret_cast<const unsigned char*>(p));
  // With the top bits cleared, adding (0x80 - lo) to every byte sets its top
  // bit exactly when the byte is lo or above, and no sum carries into the
  // next byte. A byte with its top bit set is no digit at all.
  const std::uint64_t b = x & ~kTopBits;
  const std::uint64_t decimal = (b + (0x80 - '0') * kEachByte) & ~(b + (0x7F - '9') * kEachByte);
  // OR 0x20 maps 'A'-'F' onto 'a'-'f' and nothing else onto them.
  const std::uint64_t folded = b | (0x20 * kEachByte);
  const std::uint64_t letter = (folded + (0x80 - 'a') * kEachByte) & ~(folded + (0x7F - 'f') * kEachByte) & kTopBits;
  const std::uint64_t notDigit = (~(decimal | letter) | x) & kTopBits;
  // A digit's low four bits are its value; a letter's are 9 less. Then the
  // eight nibbles into 32 bits, the first byte's highest: pairs into bytes,
  // bytes into halves, halves into the word.
  std::uint64_t v = ((x & 0x0F * kEachByte) + (letter >> 7) * 9) & 0x0F * kEachByte;
  v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = ((v << 8) | (v >> 16)) & 0x0000FFFF0000FFFFu;
  v = (v << 16) | (v >> 32);
  return {notDigit, static_cast<std::uint32_t>(v)};
}

// The digits of `count` (1 to 8) words of eight digits, nine bytes apart (a
// word and its separator), into `words`; false when a byte of them is no
// digit (and `words` is left as it was). Reads at[0, 9 * count - 1).
inline bool DecodeHexWordsOneByOne(const char* at, int count, std::uint32_t* words) {
  std::uint64_t notDigit = 0;
  std::uint32_t w[8];
  for (int k = 0; k < count; ++k) {
    const HexBytes h = DecodeHex8(at + 9 * k);
    notDigit |= h.notDigit;
    w[k] = h.value;
  }
  if (notDigit != 0) return false;
  std::memcpy(words, w, sizeof w[0] * static_cast<std::size_t>(count));
  return true;
}

// The same for a count known when compiling (the block's lines hold 7 or 8
// words), with SSE2 where there is one.
template <int kCount>
inline bool DecodeHexWords(const char* at, std::uint32_t* words) {
#if defined(__SSE2__)
  // Two words to a register (an odd count's last word fills both halves of
  // its own). A byte compare of SSE2 is signed: adding -128 - lo maps the
  // bytes lo to lo + n - 1 onto -128 to -128 + n - 1 and every other byte
  // above them, so one compare tests a range.
  constexpr int kRegs = (kCount + 1) / 2;
  __m128i nibbles[kRegs];
  __m128i all = _mm_set1_epi8(-1);
  for (int k = 0; k < kRegs; ++k) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 18 * k));
    const __m128i hi = 2 * k + 1 < kCount ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 18 * k + 9)) : lo;
    const __m128i b = _mm_unpacklo_epi64(lo, hi);
    const __m128i decimal =
        _mm_cmplt_epi8(_mm_add_epi8(b, _mm_set1_epi8(static_cast<char>(-128 - '0'))), _mm_set1_epi8(-128 + 10));
    // OR 0x20 maps 'A'-'F' onto 'a'-'f' and nothing else onto them.
    const __m128i folded = _mm_or_si128(b, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(-128 - 'a'))), _mm_set1_epi8(-128 + 6));
    all = _mm_and_si128(all, _mm_or_si128(decimal, letter));
    // A digit's low four bits are its value; a letter's are 9 less.
    nibbles[k] = _mm_add_epi8(_mm_and_si128(b, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
  }
  if (_mm_movemask_epi8(all) != 0xFFFF) return false;
  // Each pair of nibbles into a byte, the first one high; the bytes of two
  // registers packed into one (four words, each first byte first); then each
  // word's byte order turned to the machine's.
  std::uint32_t w[8];
  for (int k = 0; 2 * k < kRegs; ++k) {
    __m128i pair[2];
    for (int j = 0; j < 2; ++j) {
      const __m128i n = nibbles[2 * k + j < kRegs ? 2 * k + j : 2 * k];
      pair[j] = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(n, 4), _mm_srli_epi16(n, 8)), _mm_set1_epi16(0x00FF));
    }
    __m128i v = _mm_packus_epi16(pair[0], pair[1]);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 4 * k), v);
  }
  std::memcpy(words, w, sizeof w[0] * kCount);
  return true;
#else
  return DecodeHexWordsOneByOne(at, kCount, words);
#endif
}

template <int kCount>
inline bool ScanWordLineOf(const char* at, std::uint32_t* words) {
  for (int k = 0; k + 1 < kCount; ++k) {
    if (at[9 * k + 8] != ' ') return false;
  }
  return DecodeHexWords<kCount>(at, words);
}

// The leading digits of eight bytes: how many (0 to 8), and their value in
// the top 4 * digits bits of `value` (the rest is of no use).
struct HexRun {
  int digits;
  std::uint32_t value;
};

inline HexRun ReadHexRun8(const char* p) {
  const HexBytes h = DecodeHex8(p);
  return {h.notDigit == 0 ? 8 : std::countr_zero(h.notDigit) / 8, h.value};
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

bool ScanWordLine(const char* text, std::ptrdiff_t length, std::ptrdiff_t pos, int count, std::uint32_t* words) {
  if (!text || pos < 0 || count < 1 || count > 8 || length - pos < 9 * count - 1) return false;
  const char* const at = text + pos;
  if (count == 8) return ScanWordLineOf<8>(at, words);
  if (count == 7) return ScanWordLineOf<7>(at, words);
  for (int k = 0; k + 1 < count; ++k) {
    if (at[9 * k + 8] != ' ') return false;
  }
  return DecodeHexWordsOneByOne(at, count, words);
}

bool ScanWordRun(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, BigNum* out) {
  std::ptrdiff_t p = *pos;
  for (int i = 0; i < kBigNumWords; ++i) {
    // The usual layout first: a whole line of eight eight-digit words, one
    // blank after each of the first seven and a line end after the last, read
    // with one test for all its digits. What the general reading below makes
    // of it is the same.
    if (i % 8 == 0 && text && p >= 0 && length - p >= 72) {
      const char last = text[p + 71];
      if ((last == '\r' || last == '\n') && ScanWordLineOf<8>(text + p, &out->w[i])) {
        p += 71 + FindLineEnd(text + p + 71, length - p - 71);
        i += 7;
        continue;
      }
    }
    // One word of the usual layout: eight digits and their separator.
    if (text && p >= 0 && length - p >= 9) {
      const char sep = text[p + 8];
      const bool lineEnds = i % 8 == 7;
      if (lineEnds ? sep == '\r' || sep == '\n' : sep == ' ') {
        if (const HexRun run = ReadHexRun8(text + p); run.digits == 8) {
          out->w[i] = run.value;
          p += lineEnds ? 8 + FindLineEnd(text + p + 8, length - p - 8) : 9;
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
  // The first byte by memchr, the rest compared only there.
  const char first = needle[0];
  const char* const rest = needle.data() + 1;
  const auto restLen = static_cast<std::size_t>(n - 1);
  const char* at = text + from;
  const char* const lastStart = text + (length - n);
  while (at <= lastStart) {
    const void* hit = std::memchr(at, first, static_cast<std::size_t>(lastStart - at) + 1);
    if (!hit) return -1;
    at = static_cast<const char*>(hit);
    if (std::memcmp(at + 1, rest, restLen) == 0) return at - text;
    ++at;
  }
  return -1;
}

std::ptrdiff_t FindLastBytes(const char* text, std::ptrdiff_t length, const SearchNeedle& needle) {
  const std::string_view bytes = needle.bytes();
  const auto n = static_cast<std::ptrdiff_t>(bytes.size());
  if (!text || n == 0 || length < n) return -1;
  // Only where the needle's key byte matches is the whole compared: a memcmp
  // at every position cost a tenth of a small file's check.
  const std::size_t key = needle.key();
  const char keyByte = bytes[key];
  // Candidate starts are text[0, span); their key bytes lie `key` further on.
  std::size_t span = static_cast<std::size_t>(length - n + 1);
  while (span > 0) {
    const void* hit = platform::FindLastByte(text + key, keyByte, span);
    if (!hit) return -1;
    const auto i = static_cast<const char*>(hit) - (text + key);
    if (std::memcmp(text + i, bytes.data(), bytes.size()) == 0) return i;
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
