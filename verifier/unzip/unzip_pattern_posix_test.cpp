// The component's own pattern matcher against the system's fnmatch(), which
// it stands in for where there is none: every pattern of a small alphabet
// against every name of one. ASCII only: glibc's C.UTF-8 lets both "?" and
// "??" match one character of two bytes, so it is no judge of those (the
// table in unzip_library_test.cpp is).
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "verifier/unzip/unzip_library.h"

namespace qlx {
namespace {

std::vector<std::string> Words(const std::vector<std::string>& alphabet, std::size_t maxLength) {
  std::vector<std::string> out{""};
  std::vector<std::string> last{""};
  for (std::size_t n = 1; n <= maxLength; ++n) {
    std::vector<std::string> next;
    for (const std::string& w : last)
      for (const std::string& a : alphabet) next.push_back(w + a);
    out.insert(out.end(), next.begin(), next.end());
    last = std::move(next);
  }
  return out;
}

TEST(MatchesPattern, AgreesWithFnmatch) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  const std::vector<std::string> names = Words({"a", "b", "/", ".", "]", "-"}, 4);
  std::vector<std::string> patterns = Words({"a", "*", "?", "/", "\\a", "[a-b]", "[!a]", "]"}, 3);
  for (const char* extra : {"[]a]", "[!]]", "[a-]", "[", "[ab", "*[a]*", "a*b*a", "[^b]", "[-a]", "[.-/]"})
    patterns.push_back(extra);
  int compared = 0;
  for (const std::string& p : patterns) {
    for (const std::string& n : names) {
      const bool system = ::fnmatch(p.c_str(), n.c_str(), 0) == 0;
      ASSERT_EQ(MatchesPattern(p, n), system) << "pattern \"" << p << "\", name \"" << n << "\"";
      ++compared;
    }
  }
  EXPECT_GT(compared, 100000);
}

}  // namespace
}  // namespace qlx
