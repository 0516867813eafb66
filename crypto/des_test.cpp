#include "crypto/des.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qlx {
namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const unsigned char* d, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

std::string Encrypt(const std::string& keyHex, const std::string& blockHex) {
  auto key = FromHex(keyHex), block = FromHex(blockHex);
  DesKeySchedule enc;
  DesKeySetup(key.data(), &enc);
  DesCryptBlock(enc, block.data());
  return ToHex(block.data(), 8);
}

// Known answers of the standard (the cipher carries no alteration).
TEST(Des, StandardKnownAnswers) {
  const struct {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},  // variable plaintext, bit 1
      {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},  // variable plaintext, bit 64
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},  // variable key, bit 1
      {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},  // variable key, bit 56
  };
  for (const auto& c : cases) EXPECT_EQ(Encrypt(c.key, c.plain), c.cipher) << c.key << " " << c.plain;
}

// Rivest's iterated test: sixteen alternating encryptions and decryptions,
// each under the current value as its key, touch every S-box entry path.
TEST(Des, IteratedEncryptDecryptChain) {
  std::vector<unsigned char> x = FromHex("9474B8E8C73BCA7D");
  for (int i = 0; i < 16; ++i) {
    DesKeySchedule enc, dec;
    DesKeySetup(x.data(), &enc, &dec);
    DesCryptBlock(i % 2 == 0 ? enc : dec, x.data());
  }
  EXPECT_EQ(ToHex(x.data(), 8), "1B1A2DDB4C642438");
}

// The CBC example of the standard's modes of operation (IV 1234567890ABCDEF,
// "Now is the time for all ").
TEST(Des, CbcStandardExample) {
  auto key = FromHex("0123456789ABCDEF");
  auto iv = FromHex("1234567890ABCDEF");
  std::string text = "Now is the time for all ";
  std::vector<unsigned char> data(text.begin(), text.end());
  DesCbcEncrypt(key.data(), iv.data(), data.data(), 3);
  EXPECT_EQ(ToHex(data.data(), 24), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");
}

TEST(Des, CbcChainingProperties) {
  const unsigned char key[8] = {0x3B, 0x38, 0x98, 0x37, 0x15, 0x20, 0xF7, 0x5E};
  const unsigned char iv[8] = {0x51, 0x4C, 0x58, 0x54, 0x52, 0x55, 0x53, 0x54};
  std::vector<unsigned char> base(32);
  for (int i = 0; i < 32; ++i) base[i] = static_cast<unsigned char>(i * 37 + 5);

  // No blocks: nothing changes.
  auto data = base;
  DesCbcEncrypt(key, iv, data.data(), 0);
  EXPECT_EQ(data, base);

  // Deterministic.
  auto a = base, b = base;
  DesCbcEncrypt(key, iv, a.data(), 4);
  DesCbcEncrypt(key, iv, b.data(), 4);
  EXPECT_EQ(a, b);

  // A single block is the block cipher of (block XOR IV).
  unsigned char one[8], expect[8];
  for (int i = 0; i < 8; ++i) {
    one[i] = base[i];
    expect[i] = static_cast<unsigned char>(base[i] ^ iv[i]);
  }
  DesKeySchedule enc;
  DesKeySetup(key, &enc);
  DesCryptBlock(enc, expect);
  DesCbcEncrypt(key, iv, one, 1);
  EXPECT_EQ(0, std::memcmp(one, expect, 8));

  // One changed bit of block k changes blocks k to the last, none before.
  for (int k = 0; k < 4; ++k) {
    auto changed = base;
    changed[8 * k + 3] ^= 0x10;
    DesCbcEncrypt(key, iv, changed.data(), 4);
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(std::memcmp(changed.data() + 8 * j, a.data() + 8 * j, 8) != 0, j >= k) << "k=" << k << " j=" << j;
  }

  // Parity bits are ignored.
  unsigned char flipped[8];
  for (int i = 0; i < 8; ++i) flipped[i] = static_cast<unsigned char>(key[i] ^ 1);
  auto c = base;
  DesCbcEncrypt(flipped, iv, c.data(), 4);
  EXPECT_EQ(c, a);
}

}  // namespace
}  // namespace qlx
