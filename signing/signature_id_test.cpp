// Signature IDs asked for one after another: the ID kept from the last key
// and period must never stand in for another's.
#include "signing/signature_id.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace qlx {
namespace {

TEST(SignatureId, EachKeyAndPeriodHasItsOwnWhateverWasAskedBefore) {
  BigNum key{};
  for (int i = 0; i < kBigNumWords; ++i) key.w[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
  const struct {
    int word;  // the key word changed, -1 none
    std::int32_t from, to;
  } kCases[] = {{-1, 100, 200}, {0, 100, 200}, {31, 100, 200}, {-1, 101, 200}, {-1, 100, 201}, {-1, 200, 100}};
  const auto idOf = [&](int c) {
    BigNum k = key;
    if (kCases[c].word >= 0) k.w[kCases[c].word] ^= 1u;
    return SignatureIdOf(k, kCases[c].from, kCases[c].to);
  };
  const int n = static_cast<int>(std::size(kCases));
  std::string first[std::size(kCases)];
  for (int c = 0; c < n; ++c) first[c] = idOf(c);
  for (int c = 0; c < n; ++c) {
    EXPECT_EQ(first[c].size(), static_cast<std::size_t>(kSignatureIdLength));
    for (int d = 0; d < n; ++d) {
      // c right after d, and once more
      idOf(d);
      EXPECT_EQ(idOf(c), first[c]) << c << " after " << d;
      EXPECT_EQ(idOf(c), first[c]) << c << " twice after " << d;
      if (c != d) {
        EXPECT_NE(first[c], first[d]) << c << " and " << d;
      }
    }
  }
}

}  // namespace
}  // namespace qlx
