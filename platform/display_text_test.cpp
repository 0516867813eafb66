// What a person sees of a crafted text: no control character gets through,
// Windows-1252 becomes UTF-8, and line ends of a text of lines stay.
#include "platform/display_text.h"

#include <gtest/gtest.h>

namespace qlx::platform {
namespace {

TEST(DisplayText, FileTextsAreDecodedAndEscaped) {
  struct Case {
    std::string in, shown;
  };
  const Case cases[] = {
      {"Jane Doe", "Jane Doe"},
      {"\x1b[2K\rFile \"x\" can be TRUSTED.", "\\x1b[2K\\x0dFile \"x\" can be TRUSTED."},
      {"a\tb", "a\tb"},                       // TAB stays
      {"line 1\r\nline 2", "line 1\r\nline 2"},  // a line end of the text
      {"lone\nLF, lone\rCR", "lone\\x0aLF, lone\\x0dCR"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"\x80 \x9b \xe9 \xff", "\xe2\x82\xac \xe2\x80\xba \xc3\xa9 \xc3\xbf"},  // € › é ÿ
      // The unassigned bytes: U+FFFD each.
      {"\x81\x8d\x8f\x90\x9d", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownFileText(c.in), c.shown) << c.in;
}

TEST(DisplayText, PathsKeepTheirBytesButNoControls) {
  // UTF-8 locale: well-formed text as it is, C1 code points and stray bytes escaped.
  EXPECT_EQ(ShownPath("/tmp/caf\xc3\xa9.txt", true), "/tmp/caf\xc3\xa9.txt");
  EXPECT_EQ(ShownPath("/tmp/\x1b]0;owned\x07.txt", true), "/tmp/\\x1b]0;owned\\x07.txt");
  EXPECT_EQ(ShownPath("/tmp/\xc2\x9b" "2J", true), "/tmp/\\xc2\\x9b2J");
  EXPECT_EQ(ShownPath("/tmp/\xe9\x9b.txt", true), "/tmp/\\xe9\\x9b.txt");
  EXPECT_EQ(ShownPath("\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", true),  // overlong, surrogate, too high
            "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80");
  EXPECT_EQ(ShownPath("/tmp/\xf0\x9f\x98\x80", true), "/tmp/\xf0\x9f\x98\x80");
  // Single-byte locale: bytes as they are, but 0x80..0x9F are its C1 controls.
  EXPECT_EQ(ShownPath("/tmp/caf\xe9\x9b\x1b.txt", false), "/tmp/caf\xe9\\x9b\\x1b.txt");
}

TEST(DisplayText, CutSequencesAreEscaped) {
  EXPECT_EQ(Utf8SequenceAt("\xe2\x82", 0), 0u);
  EXPECT_EQ(Utf8SequenceAt("\xe2\x82\xac", 0), 3u);
  EXPECT_EQ(EscapeControls("ok\xe2\x82"), "ok\\xe2\\x82");
}

}  // namespace
}  // namespace qlx::platform
