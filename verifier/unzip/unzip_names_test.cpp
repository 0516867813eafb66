// What a member's name means, the same on every system: its levels under the
// target folder, and whether it matches the patterns the caller gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "verifier/unzip/unzip_library.h"

namespace qlx {
namespace {

// ---- member names

TEST(SplitMemberName, LevelsAndFaults) {
  // Both separators split, and "." and empty levels vanish. A ".." takes back the level before it:
  // "a/../b" leaves just "b", "a/.." leaves nothing and is Empty, and "a/../../x" goes one step
  // too far and is LeavesFolder.
  struct Case {
    const char* name;
    MemberNameFault fault;
    std::vector<std::string> parts;
  } cases[] = {
      {"docs/readme.txt", MemberNameFault::None, {"docs", "readme.txt"}},
      {"docs/", MemberNameFault::None, {"docs"}},
      {"./a//b", MemberNameFault::None, {"a", "b"}},
      {"a/../b", MemberNameFault::None, {"b"}},
      {"a\\b.txt", MemberNameFault::None, {"a", "b.txt"}},
      {"..", MemberNameFault::LeavesFolder, {}},
      {"../x", MemberNameFault::LeavesFolder, {}},
      {"a/../../x", MemberNameFault::LeavesFolder, {}},
      {"..\\x", MemberNameFault::LeavesFolder, {}},
      {"/etc/passwd", MemberNameFault::Absolute, {}},
      {"\\x", MemberNameFault::Absolute, {}},
      {"C:/x", MemberNameFault::Absolute, {}},
      {"c:x", MemberNameFault::Absolute, {}},
      {"./", MemberNameFault::Empty, {}},
      {"", MemberNameFault::Empty, {}},
      {"a/..", MemberNameFault::Empty, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(SplitMemberName(c.name, &parts), c.fault) << c.name;
    // The parts are compared only for a good name, so the table promises nothing about what they
    // hold after a fault.
    if (c.fault == MemberNameFault::None) {
      EXPECT_EQ(parts, c.parts) << c.name;
    }
  }
}

// ---- member patterns

TEST(MatchesPattern, ShellPatternsOverMemberNames) {
  // A pattern has to cover the whole name, and case counts. The rows with accented letters need
  // characters rather than bytes to be counted: "?" takes both bytes of one letter, and a range
  // compares whole characters. A "]" directly after "[" or "[!" is a member of the set, not its
  // end. "*a*a*a*b" against a long run of "a" can never match, but offers a backtracking matcher
  // very many splits to try first.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},
      {"*", "docs/sub/deep.txt", true},  // "*" takes "/" too
      {"docs/*", "docs/readme.txt", true},
      {"docs/*", "docs", false},
      {"*.txt", "docs/readme.txt", true},
      {"*.txt", "data.bin", false},
      {"d*s*b*t", "docs/sub/deep.txt", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?", "", false},
      {"??.bin", "ab.bin", true},
      {"?.bin", "\xc3\xa9.bin", true},  // one character of two bytes
      {"??.bin", "\xc3\xa9.bin", false},
      {"[abc]x", "bx", true},
      {"[!abc]x", "bx", false},
      {"[^abc]x", "dx", true},
      {"[a-c]", "c", true},
      {"[a-c]", "d", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},
      {"[abc", "[abc", true},  // no closing "]": plain characters
      {"[abc", "a", false},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a\\?", "a?", true},
      {"readme.txt", "README.TXT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

}  // namespace
}  // namespace qlx
