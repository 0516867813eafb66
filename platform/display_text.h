// Texts that reach a person: a signed file's texts are Windows-1252 bytes
// that anyone can write, and a file name is whatever bytes its creator chose.
// Shown raw, a control character in either could move the cursor, erase a
// line or rewrite a terminal's title, so a crafted file could dress itself up
// as a trusted one. These turn them into UTF-8 with every control character
// escaped visibly, the way GnuPG prints user IDs ("\x1b").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qlx::platform {

// Windows-1252 to UTF-8. The five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string Utf8FromWindows1252(std::string_view text);

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0
// when the byte there does not start one (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);

enum class LineEnds {
  Escape,    // a one-line text: CR and LF are escaped like any control
  KeepCrLf,  // a text of lines: each CR LF pair stays a line end
};

// UTF-8 text with C0 controls other than TAB, DEL and the C1 controls
// (U+0080 to U+009F) written as \xNN for each of their bytes; a byte that is
// not part of well-formed UTF-8 is written the same way.
std::string EscapeControls(std::string_view utf8, LineEnds lineEnds = LineEnds::Escape);

// A text read from a signed file (a signer's name or statement, a
// certificate's names, an original file name): decoded and escaped. CR LF
// pairs stay line ends; a lone CR or LF is escaped.
std::string ShownFileText(std::string_view windows1252);

// A path as the file system spells it, in the locale's encoding: shown as it
// is, with its control characters escaped. In a UTF-8 locale a byte that is
// not well-formed UTF-8 is escaped too; in a single-byte locale the bytes
// 0x80 to 0x9F are that locale's C1 controls and are escaped.
std::string ShownPath(std::string_view path, bool utf8Locale);

// True when the character type locale in force (after setlocale(LC_CTYPE,
// "")) encodes text as UTF-8.
bool LocaleIsUtf8();

}  // namespace qlx::platform
