#include "setup/zip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace qlx {
namespace {

TEST(Crc32Test, CheckValueOfIso3309) {
  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, "", 0), 0u);
  EXPECT_EQ(Crc32Update(0x12345678u, "", 0), 0x12345678u);
}

// Any split of the input into calls gives the same value, and the value is
// zlib's for every length around the eight-byte steps.
TEST(Crc32Test, AgreesWithZlibInAnyNumberOfCalls) {
  std::mt19937 rng(7);
  std::string data(3000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (std::size_t len : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 1000u, 3000u}) {
    const auto* p = reinterpret_cast<const Bytef*>(data.data());
    const std::uint32_t expected = static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(len)));
    EXPECT_EQ(Crc32Update(0, data.data(), len), expected) << len;
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, len / 3, len - 1}) {
      std::uint32_t crc = Crc32Update(0, data.data(), cut);
      crc = Crc32Update(crc, data.data() + cut, len - cut);
      EXPECT_EQ(crc, expected) << len << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace qlx
