#include "signing/text_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlx {
namespace {

struct LineEndCase {
  std::string text;
  std::ptrdiff_t length;  // -1: the whole text
  std::ptrdiff_t expected;
};

TEST(FindLineEnd, Cases) {
  const LineEndCase cases[] = {
      {"abc\r\ndef", -1, 5},  {"abc\n\rdef", -1, 5}, {"abc\ndef", -1, 4}, {"abc\rdef", -1, 4},
      {"abc\r\rx", -1, 4},    {"abc\n\nx", -1, 4},   {"\r\n", -1, 2},     {"\n", -1, 1},
      {"\r", -1, 1},          {"abc", -1, -3},       {"", -1, -3},        {"abcd\n", 3, -3},
      // The stop position is the last character: a lone line end there.
      {"abc\r", -1, 4},       {"abc\n\r", 4, 4},     {"ab\r\n", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const std::ptrdiff_t len = c.length < 0 ? static_cast<std::ptrdiff_t>(c.text.size()) : c.length;
    EXPECT_EQ(FindLineEnd(c.text.data(), len), c.expected);
  }
  EXPECT_EQ(FindLineEnd(nullptr, 5), -3);
  EXPECT_EQ(FindLineEnd("abc\n", 0), -3);
  EXPECT_EQ(FindLineEnd("abc\n", -2), -3);
}

// The character just after the length is never looked at: a text of exactly
// one CR inside a buffer that goes on with LF.
TEST(FindLineEnd, NeverReadsPastTheLength) {
  const char buf[] = {'\r', '\n'};
  EXPECT_EQ(FindLineEnd(buf, 1), 1);
}

struct HexCase {
  std::string text;
  int width;
  bool strict;
  bool ok;
  std::uint32_t value;
  std::ptrdiff_t end;  // position after the field
};

TEST(ScanHexField, Cases) {
  const HexCase cases[] = {
      {"1", 8, true, true, 0x1, 1},
      {"ABCDEF01", 8, true, true, 0xABCDEF01, 8},
      {"abcdef01 x", 8, true, true, 0xABCDEF01, 8},
      {"FFFFFFFF", 8, true, true, 0xFFFFFFFF, 8},
      {" \t\r\n\v\f7F", 8, true, true, 0x7F, 8},
      // Nine digits do not fit a word, even when the value would.
      {"123456789", 8, true, false, 0, 0},
      {"012345678", 8, true, false, 0, 0},
      // A scan width just ends the field.
      {"123456789", 8, false, true, 0x12345678, 8},
      {"01000", 4, false, true, 0x0100, 4},
      {"G1", 8, true, false, 0, 0},
      {"", 8, true, false, 0, 0},
      {"   ", 8, true, false, 0, 0},
      {"-1", 8, true, false, 0, 0},
      {"+1", 8, true, false, 0, 0},
      {"0x10", 8, true, true, 0, 1},
      {std::string("\0 12", 4), 8, true, false, 0, 0},
      {std::string(" \0" "12", 4), 8, true, false, 0, 0},
      {"\xA0" "12", 8, true, false, 0, 0},
      // Fewer than eight digits with eight bytes or more to read.
      {"1234567 9", 8, true, true, 0x1234567, 7},
      {"1234567G", 8, true, true, 0x1234567, 7},
      {std::string("abcdEF0\0" "1", 9), 8, true, true, 0xABCDEF0, 7},
      {"  12345678\r\n", 8, true, true, 0x12345678, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::ptrdiff_t pos = 0;
    std::uint32_t v = 0;
    const bool ok =
        ScanHexField(c.text.data(), static_cast<std::ptrdiff_t>(c.text.size()), &pos, c.width, c.strict, &v);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(pos, c.end);
    } else {
      EXPECT_EQ(pos, 0);
    }
  }
}

// The ninth digit lies beyond the text: the word is complete.
TEST(ScanHexField, RunEndingAtTheLengthIsComplete) {
  std::ptrdiff_t pos = 0;
  std::uint32_t v = 0;
  EXPECT_TRUE(ScanHexWord("123456789", 8, &pos, &v));
  EXPECT_EQ(v, 0x12345678u);
}

// Eight bytes are read at once where the text allows: every byte value at
// every place of such a field (and just after it) must read as a plain
// digit-by-digit scan reads it.
TEST(ScanHexField, EveryByteAtEveryPlaceOfAWideRead) {
  const auto plain = [](const std::string& t, int width, bool strict, std::uint32_t* v, std::ptrdiff_t* end) {
    std::ptrdiff_t p = 0;
    while (p < static_cast<std::ptrdiff_t>(t.size()) && (t[p] == ' ' || (t[p] >= '\t' && t[p] <= '\r'))) ++p;
    std::uint32_t value = 0;
    int digits = 0;
    const auto digit = [](char c) {
      return std::string_view("0123456789abcdef").find(static_cast<char>(c | (c >= 'A' && c <= 'F' ? 0x20 : 0)));
    };
    while (p < static_cast<std::ptrdiff_t>(t.size()) && digits < width && digit(t[p]) != std::string_view::npos) {
      value = (value << 4) | static_cast<std::uint32_t>(digit(t[p]));
      ++digits;
      ++p;
    }
    if (digits == 0) return false;
    if (strict && p < static_cast<std::ptrdiff_t>(t.size()) && digit(t[p]) != std::string_view::npos) return false;
    *v = value;
    *end = p;
    return true;
  };
  for (int width : {4, 8}) {
    for (bool strict : {true, false}) {
      for (std::size_t at = 0; at <= 8; ++at) {
        for (int c = 0; c < 256; ++c) {
          std::string t = "9aF0b1C2;";
          t[at] = static_cast<char>(c);
          std::uint32_t want = 0, got = 0;
          std::ptrdiff_t wantEnd = 0, gotEnd = 0;
          const bool ok = plain(t, width, strict, &want, &wantEnd);
          ASSERT_EQ(ScanHexField(t.data(), static_cast<std::ptrdiff_t>(t.size()), &gotEnd, width, strict, &got), ok)
              << "byte " << c << " at " << at << ", width " << width << ", strict " << strict;
          if (ok) {
            EXPECT_EQ(got, want) << "byte " << c << " at " << at << ", width " << width;
            EXPECT_EQ(gotEnd, wantEnd) << "byte " << c << " at " << at << ", width " << width;
          }
        }
      }
    }
  }
}

std::string Words(int count, std::string_view lineEnd, int lineLength = 8) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    char w[16];
    std::snprintf(w, sizeof w, "%X", 0x10000000u + static_cast<unsigned>(i));
    s += w;
    s += (i % lineLength == lineLength - 1) ? std::string(lineEnd) : std::string(" ");
  }
  return s;
}

TEST(ScanWordRun, ReadsThirtyTwoWordsWithAnyLineEnd) {
  for (std::string_view le : {"\r\n", "\n", "\n\r", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(le)));
    const std::string text = Words(32, le) + "rest";
    std::ptrdiff_t pos = 0;
    BigNum n{};
    ASSERT_TRUE(ScanWordRun(text.data(), static_cast<std::ptrdiff_t>(text.size()), &pos, &n));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(n.w[i], 0x10000000u + static_cast<unsigned>(i));
    EXPECT_EQ(text.substr(static_cast<std::size_t>(pos)), "rest");
  }
}

// The text ends with the run's last separator: a lone CR or LF there is a
// whole line end, and the second character of a pair is not looked for.
TEST(ScanWordRun, RunEndingAtTheTextsEnd) {
  for (std::string_view le : {"\r\n", "\n\r", "\r", "\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(le)));
    const std::string whole = Words(32, le);
    for (std::size_t cut : {std::size_t{0}, le.size() - 1}) {
      const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(whole.size() - cut);
      std::ptrdiff_t pos = 0;
      BigNum n{};
      ASSERT_TRUE(ScanWordRun(whole.data(), len, &pos, &n)) << "cut " << cut;
      EXPECT_EQ(pos, len);
      EXPECT_EQ(n.w[31], 0x1000001Fu);
    }
  }
}

// A line of the usual layout is tested for digits all at once: a byte that
// is no digit, at any place of any of its words, must leave that word read
// as far as its digits go (a word with none fails the run), the others intact.
TEST(ScanWordRun, NonDigitAnywhereInALine) {
  const std::string good = Words(32, "\r\n");
  for (int k = 0; k < 8; ++k) {
    for (int d = 0; d < 8; ++d) {
      for (char bad : {'G', 'g', ':', '/', '@', '`', '\xB0', '\xC1', '\0'}) {
        const int word = 8 + k;  // in the second line, which starts after 71 characters and CR LF
        std::string text = good;
        text[static_cast<std::size_t>(73 + 9 * k + d)] = bad;
        SCOPED_TRACE("word " + std::to_string(word) + ", digit " + std::to_string(d) + ", byte " +
                     std::to_string(static_cast<unsigned char>(bad)));
        std::ptrdiff_t pos = 0;
        BigNum n{};
        const bool ok = ScanWordRun(text.data(), static_cast<std::ptrdiff_t>(text.size()), &pos, &n);
        // A NUL ends the text the separator is searched in: the run fails.
        if (d == 0 || bad == '\0') {
          EXPECT_FALSE(ok);
          continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(pos, static_cast<std::ptrdiff_t>(text.size()));
        for (int i = 0; i < 32; ++i) {
          const std::uint32_t plain = 0x10000000u + static_cast<std::uint32_t>(i);
          EXPECT_EQ(n.w[i], i == word ? plain >> (4 * (8 - d)) : plain) << "word " << i;
        }
      }
    }
  }
}

// A line of 1 to 8 words read at once, as the field-by-field reading reads
// it: right up to the text's end, and refused (the words left as they were)
// one byte short of it, with a separator other than one blank, or with a
// byte that is no digit in any word.
TEST(ScanWordLine, OnlyTheUsualLayout) {
  for (int count = 1; count <= 8; ++count) {
    const std::string line = Words(count, "\r\n").substr(0, static_cast<std::size_t>(9 * count - 1));
    std::vector<std::string> refused;
    for (int k = 0; k + 1 < count; ++k) {
      for (char sep : {'\t', '\0', '0'}) {
        refused.push_back(line);
        refused.back()[static_cast<std::size_t>(9 * k + 8)] = sep;
      }
    }
    for (int k = 0; k < count; ++k) {
      for (char bad : {'G', '\x80', '\0', ' '}) {
        refused.push_back(line);
        refused.back()[static_cast<std::size_t>(9 * k + (k * 3) % 8)] = bad;
      }
    }
    const std::string shifted = " " + line;
    SCOPED_TRACE(count);
    std::uint32_t words[8];
    ASSERT_TRUE(ScanWordLine(line.data(), static_cast<std::ptrdiff_t>(line.size()), 0, count, words));
    ASSERT_TRUE(ScanWordLine(shifted.data(), static_cast<std::ptrdiff_t>(shifted.size()), 1, count, words));
    // The last digit lies just past the length.
    EXPECT_FALSE(ScanWordLine(line.data(), static_cast<std::ptrdiff_t>(line.size()) - 1, 0, count, words));
    std::ptrdiff_t p = 0;
    for (int k = 0; k < count; ++k) {
      std::uint32_t v = 0;
      ASSERT_TRUE(ScanHexField(line.data(), static_cast<std::ptrdiff_t>(line.size()), &p, 8, false, &v));
      EXPECT_EQ(words[k], v);
      EXPECT_EQ(v, 0x10000000u + static_cast<std::uint32_t>(k));
    }
    for (const std::string& t : refused) {
      SCOPED_TRACE(::testing::PrintToString(t));
      std::uint32_t kept[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      EXPECT_FALSE(ScanWordLine(t.data(), static_cast<std::ptrdiff_t>(t.size()), 0, count, kept));
      EXPECT_EQ(kept[count - 1], static_cast<std::uint32_t>(count));
      EXPECT_EQ(kept[0], 1u);
    }
  }
  std::uint32_t words[8];
  const std::string nine = Words(9, "\r\n");
  EXPECT_FALSE(ScanWordLine(nine.data(), static_cast<std::ptrdiff_t>(nine.size()), 0, 9, words));
  EXPECT_FALSE(ScanWordLine(nine.data(), static_cast<std::ptrdiff_t>(nine.size()), 0, 0, words));
  EXPECT_FALSE(ScanWordLine(nine.data(), static_cast<std::ptrdiff_t>(nine.size()), -1, 1, words));
  EXPECT_FALSE(ScanWordLine(nullptr, 8, 0, 1, words));
}

// Every byte value at every place of a word of a line read at once: taken
// exactly when it is a digit of either case, with its value.
TEST(ScanWordLine, EveryByteAtEveryPlace) {
  for (int count : {7, 8}) {
    const std::string line = Words(count, "\r\n").substr(0, static_cast<std::size_t>(9 * count - 1));
    for (int d = 0; d < 8; ++d) {
      const int word = d % count;  // each word of the line, in one place or another
      for (int c = 0; c < 256; ++c) {
        std::string t = line;
        t[static_cast<std::size_t>(9 * word + d)] = static_cast<char>(c);
        const std::size_t digit = std::string_view("0123456789abcdef0123456789ABCDEF").find(static_cast<char>(c));
        std::uint32_t words[8] = {};
        const bool ok = ScanWordLine(t.data(), static_cast<std::ptrdiff_t>(t.size()), 0, count, words);
        ASSERT_EQ(ok, digit != std::string_view::npos) << "byte " << c << " at " << d << ", " << count << " words";
        if (!ok) continue;
        const std::uint32_t plain = 0x10000000u + static_cast<std::uint32_t>(word);
        const unsigned shift = 4 * static_cast<unsigned>(7 - d);
        EXPECT_EQ(words[word], (plain & ~(0xFu << shift)) | (static_cast<std::uint32_t>(digit % 16) << shift))
            << "byte " << c << " at " << d;
        const int other = (word + 1) % count;
        EXPECT_EQ(words[other], 0x10000000u + static_cast<std::uint32_t>(other));
      }
    }
  }
}

// Words off the usual layout are read as before: a lower-case word, a
// second blank (the next word is then read twice, as the separator search
// starts at the word), a tab and a short word.
TEST(ScanWordRun, WordsOffTheUsualLayout) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> first;  // the first words read
  };
  std::string doubleBlank = Words(32, "\r\n");
  doubleBlank.replace(9, 9, "1000000a  ");
  std::string tabAndShort = Words(32, "\n");
  tabAndShort.replace(18, 9, "\t7 ");
  const Case cases[] = {
      {doubleBlank, {0x10000000, 0x1000000A, 0x10000002, 0x10000002, 0x10000003, 0x10000004, 0x10000005,
                     0x10000006, 0x10000008}},
      {tabAndShort, {0x10000000, 0x10000001, 0x7, 0x10000003}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::ptrdiff_t pos = 0;
    BigNum n{};
    ASSERT_TRUE(ScanWordRun(c.text.data(), static_cast<std::ptrdiff_t>(c.text.size()), &pos, &n));
    EXPECT_EQ(pos, static_cast<std::ptrdiff_t>(c.text.size()));
    EXPECT_EQ(std::vector<std::uint32_t>(n.w, n.w + c.first.size()), c.first);
    EXPECT_EQ(n.w[31], 0x1000001Fu);
  }
}

TEST(ScanWordRun, Failures) {
  std::string noFinalLf = Words(32, "\r\n");
  noFinalLf.resize(noFinalLf.size() - 2);
  std::string badWord = Words(32, "\r\n");
  badWord.replace(9, 8, "Z0000001");
  std::string longWord = Words(32, "\r\n");
  longWord.replace(9, 8, "100000001");
  std::string nulInside = Words(32, "\r\n");
  nulInside[40] = '\0';
  for (const std::string& text : {Words(31, "\r\n"), noFinalLf, badWord, longWord, nulInside, std::string()}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::ptrdiff_t pos = 0;
    BigNum n{};
    EXPECT_FALSE(ScanWordRun(text.data(), static_cast<std::ptrdiff_t>(text.size()), &pos, &n));
  }
}

TEST(FindBytes, FirstAndLast) {
  const std::string t = std::string("ab\0ab", 5) + "xab";
  EXPECT_EQ(FindBytes(t.data(), 8, 0, "ab"), 0);
  EXPECT_EQ(FindBytes(t.data(), 8, 1, "ab"), 3);
  EXPECT_EQ(FindBytes(t.data(), 8, 7, "ab"), -1);
  EXPECT_EQ(FindLastBytes(t.data(), 8, "ab"), 6);
  EXPECT_EQ(FindLastBytes(t.data(), 7, "ab"), 3);
  EXPECT_EQ(FindLastBytes(t.data(), 1, "ab"), -1);
  EXPECT_EQ(BoundedStrlen(t.data(), 8), 2);
  EXPECT_EQ(BoundedStrlen("abc", 2), 2);
}

// The search compares only where the first byte matches: hits at the very
// start and end, overlapping candidates, near misses and NUL bytes must give
// what a comparison at every position gives.
TEST(FindBytes, LastOccurrenceEdges) {
  const struct {
    std::string text, needle;
    std::ptrdiff_t want;
  } cases[] = {
      {"abcxxx", "abc", 0},                        // at the buffer's start
      {"xxxabc", "abc", 3},                        // at its end
      {"abc", "abc", 0},                           // the whole buffer
      {"ab", "abc", -1},                           // longer than the buffer
      {"aaaa", "aaa", 1},                          // overlapping candidates: the last one
      {"abababa", "aba", 4},
      {"abcabx", "abc", 0},                        // a later candidate fails on its last byte
      {"xxxab", "abc", -1},                        // a candidate cut off by the end
      {"==SigBlock=", "==SigBlock==", -1},
      {"x==SigBlock==A==SigBlock=", "==SigBlock==", 1},
      {std::string("a\0b\0a\0b", 7), std::string("\0b", 2), 5},
      {std::string("\0\0\0", 3), std::string("\0", 1), 2},
      {"q", "q", 0},
      {"", "q", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " / " + ::testing::PrintToString(c.needle));
    EXPECT_EQ(FindLastBytes(c.text.data(), static_cast<std::ptrdiff_t>(c.text.size()), c.needle), c.want);
  }
  EXPECT_EQ(FindLastBytes(nullptr, 4, "a"), -1);
  EXPECT_EQ(FindLastBytes("abc", 3, ""), -1);

  // Every prefix of texts full of near misses, against a comparison at every
  // position; the search looks for one byte of the needle first (a marker's
  // last byte that occurs once in it), so hits and misses lie at every
  // distance from both ends. The forward search from every start, too.
  const struct {
    std::string hay, needle;
  } texts[] = {
      {"<!-- FNAT==<!-- FNAT==* <<!-- FNAT==* x<!-- FNAT==*", "<!-- FNAT==* "},
      {"k==SigBlock=k=SigBlock====SigBlock==k==SigBlock=", "==SigBlock=="},
      {"==CertBlock==kk==CertBlock=k==SigBlock==C==CertBlock==", "==CertBlock=="},
      {"aaabaaaabaaa", "aaa"},
      {std::string("\0a\0\0a\0a", 7), std::string("a\0", 2)},
  };
  for (const auto& t : texts) {
    const std::string& hay = t.hay;
    const std::string& needle = t.needle;
    const auto at = [&](std::ptrdiff_t i) {
      return hay.compare(static_cast<std::size_t>(i), needle.size(), needle) == 0;
    };
    for (std::ptrdiff_t len = 0; len <= static_cast<std::ptrdiff_t>(hay.size()); ++len) {
      std::ptrdiff_t want = -1;
      for (std::ptrdiff_t i = len - static_cast<std::ptrdiff_t>(needle.size()); i >= 0 && want < 0; --i) {
        if (at(i)) want = i;
      }
      EXPECT_EQ(FindLastBytes(hay.data(), len, needle), want) << needle << ", length " << len;
      for (std::ptrdiff_t from = 0; from <= len; ++from) {
        std::ptrdiff_t first = -1;
        for (std::ptrdiff_t i = from; i + static_cast<std::ptrdiff_t>(needle.size()) <= len && first < 0; ++i) {
          if (at(i)) first = i;
        }
        EXPECT_EQ(FindBytes(hay.data(), len, from, needle), first)
            << needle << ", length " << len << ", from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace qlx
