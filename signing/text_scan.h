// The text scanning shared by every parser of the signed-file formats: the
// line-end finder, hexadecimal words, runs of 32 words and plain byte
// searches. Every routine works on a bounded buffer (pointer and length) and
// never reads outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/bignum.h"

namespace qlx {

// Offset just past the first line end (CR LF, LF CR, CR or LF) within the
// first `length` characters of `text`, or -3 when there is none, when
// `length` is below 1 or when `text` is absent. Positions 0 to length - 2 are
// searched; position length - 1 is only looked at as the stop position, and
// the character after it is never read.
std::ptrdiff_t FindLineEnd(const char* text, std::ptrdiff_t length);

// White space as the C library's scanning skips it: blank, TAB, LF, VT, FF, CR.
inline bool IsScanSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads one hexadecimal field at *pos the way a scan conversion does: white
// space is skipped, then 1 to `width` hexadecimal digits of either case are
// read into 32 bits. With `strict`, a run of more than `width` digits is
// malformed (the field fails); without it the field simply ends after
// `width` digits, as a scan width makes it. A NUL ends the text. On success
// *pos moves past the digits.
bool ScanHexField(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, int width, bool strict,
                  std::uint32_t* value);

// A hex word of the block formats: 1 to 8 digits, longer runs malformed.
inline bool ScanHexWord(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, std::uint32_t* value) {
  return ScanHexField(text, length, pos, 8, true, value);
}

// Reads `count` words (1 to 8) of exactly eight hexadecimal digits from
// text[pos] on, each but the last followed by one blank, into `words`: a line
// of the block's words as they are usually laid out, read at once. False,
// with `words` as it was, when the text does not hold exactly that there;
// reading such words one by one gives the same values.
bool ScanWordLine(const char* text, std::ptrdiff_t length, std::ptrdiff_t pos, int count, std::uint32_t* words);

// Reads 32 words, 8 to a line, word 0 first, starting at *pos: each word is
// read at the current position, then the position moves just past the next
// line end (CR LF, LF CR, LF or CR; after words 7, 15, 23 and 31) or the
// next blank (after the others), searched from the current position and
// never past a NUL. False when a word
// does not parse or a separator is missing; *pos is then unspecified.
bool ScanWordRun(const char* text, std::ptrdiff_t length, std::ptrdiff_t* pos, BigNum* out);

// First occurrence of `needle` in text[from, length), or -1. Compares bytes
// (a NUL in the text is an ordinary byte).
std::ptrdiff_t FindBytes(const char* text, std::ptrdiff_t length, std::ptrdiff_t from, std::string_view needle);

// A byte string to search for, with the byte that a search looks for
// before it compares the rest: the last byte that occurs only once in it (the
// block's markers repeat their '=' and '-', and every repeat would be one more
// place to compare), or the first when every byte repeats.
class SearchNeedle {
 public:
  constexpr explicit SearchNeedle(std::string_view bytes) : bytes_(bytes), key_(KeyOf(bytes)) {}
  constexpr std::string_view bytes() const { return bytes_; }
  constexpr std::size_t key() const { return key_; }

 private:
  static constexpr std::size_t KeyOf(std::string_view b) {
    for (std::size_t k = b.size(); k-- > 0;) {
      if (b.find(b[k]) == k && b.rfind(b[k]) == k) return k;
    }
    return 0;
  }
  std::string_view bytes_;
  std::size_t key_;
};

// Last occurrence of `needle` wholly inside text[0, length), or -1.
std::ptrdiff_t FindLastBytes(const char* text, std::ptrdiff_t length, const SearchNeedle& needle);
inline std::ptrdiff_t FindLastBytes(const char* text, std::ptrdiff_t length, std::string_view needle) {
  return FindLastBytes(text, length, SearchNeedle(needle));
}

// Length of the C string held in text[0, length): up to the first NUL.
std::ptrdiff_t BoundedStrlen(const char* text, std::ptrdiff_t length);

}  // namespace qlx
