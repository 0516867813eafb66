/*
 * Makes text fit to show by decoding it where needed and spelling control characters out as \xNN.
 * File texts go through Utf8FromWindows1252 and then EscapeControls, which measures each non-ASCII
 * sequence with Utf8SequenceAt. Paths are not decoded: ShownPath sends them to EscapeControls or
 * through a byte-by-byte loop, as the caller's locale flag says.
 */
#include "platform/display_text.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <cstdint>
#include <cstring>

namespace qlx::platform {
namespace {

// Windows-1252 0x80..0x9F; 0 marks the unassigned bytes.
constexpr std::uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes three bytes at most, so `cp` must not exceed 0xFFFF; the table and the single bytes
// passed here stay below that. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendEscaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool IsC0OrDel(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

}  // namespace

std::string Utf8FromWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      const std::uint16_t cp = kHigh1252[c - 0x80];
      AppendUtf8(cp != 0 ? cp : 0xFFFD, out);
    } else {
      // From 0xA0 up the byte's value is its code point: 0xE9 becomes C3 A9.
      AppendUtf8(c, out);
    }
  }
  return out;
}

// `at` must be less than s.size(), since the first byte is read unchecked. `min` is the smallest
// code point that needs the length, which exposes overlong forms: E0 80 80 decodes to 0, below
// 0x800, and gives 0.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads len - 1 bytes after the first.
  if (s.size() - at < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string EscapeControls(std::string_view s, LineEnds lineEnds) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // A run of printable ASCII (most of every text) goes as it is, at once.
    std::size_t plain = i;
    while (plain < s.size() && static_cast<unsigned char>(s[plain]) - 0x20u < 0x5Fu) ++plain;
    // The unsigned subtraction above lets through 0x20 to 0x7E alone: 0x1F wraps to a huge value
    // and 0x7F gives 0x5F.
    if (plain > i) {
      out.append(s.substr(i, plain - i));
      i = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (lineEnds == LineEnds::KeepCrLf && c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += "\r\n";
      i += 2;
      continue;
    }
    const std::size_t len = Utf8SequenceAt(s, i);
    // U+0080..U+009F are C2 80..C2 9F.
    const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0;
    // A malformed sequence gives up one byte and reading resumes at the next, so in E9 9B 2E both
    // high bytes are escaped and the dot survives. A C1 control is well formed and has both its
    // bytes escaped together.
    if (len == 0 || (len == 1 && IsC0OrDel(c)) || c1) {
      const std::size_t n = len == 0 ? 1 : len;
      for (std::size_t k = 0; k < n; ++k) AppendEscaped(static_cast<unsigned char>(s[i + k]), out);
      i += n;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

// Decoding has to come first: byte 0x9B turns into a printable U+203A, whereas EscapeControls
// would take the raw byte for malformed UTF-8 and escape it.
std::string ShownFileText(std::string_view windows1252) {
  return EscapeControls(Utf8FromWindows1252(windows1252), LineEnds::KeepCrLf);
}

// Without a UTF-8 locale, bytes from 0xA0 up are copied unchanged, so the result stays in the
// locale's encoding.
std::string ShownPath(std::string_view path, bool utf8Locale) {
  if (utf8Locale) return EscapeControls(path);
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (IsC0OrDel(c) || (c >= 0x80 && c < 0xA0)) {
      AppendEscaped(c, out);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool LocaleIsUtf8() {
#ifdef _WIN32
  // Output on Windows is written as UTF-8 (or UTF-16 to a console) always.
  return true;
#else
  const char* codeset = ::nl_langinfo(CODESET);
  // The comparison is exact, so any other spelling, like a null codeset, counts as not UTF-8.
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
#endif
}

}  // namespace qlx::platform
