// The public operation against the test signer's private-key signatures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "crypto/bignum.h"
#include "testing/signer/test_signer.h"

namespace qlx {
namespace {

using qlx::testing::PowMod;
using qlx::testing::TestKey;
using qlx::testing::TestRandom;

int ResidueClassOf(const TestKey& key, const BigNum& s) {
  BigNum j;
  MulMod(32, key.n.w, s.w, s.w, j.w);
  return static_cast<int>(j.w[0] & 7);
}

TEST(TestSigner, KeysHaveTheRequiredShape) {
  for (int index : {0, 1}) {
    const TestKey& key = TestKey::Fixed(index);
    EXPECT_EQ(key.P().w[0] & 7, 3u);
    EXPECT_EQ(key.Q().w[0] & 7, 7u);
    EXPECT_GE(key.n.w[31], 0x80000000u);  // exactly 1024 bits
    EXPECT_EQ(key.n.w[0] & 7, 5u);
    BigNum product;
    Multiply(16, key.P().w, key.Q().w, product.w);
    EXPECT_EQ(0, Compare(32, product.w, 32, key.n.w));
    // Fermat witness 2 for both primes.
    for (const auto* prime : {&key.P(), &key.Q()}) {
      qlx::testing::Half e = *prime, r{}, two{};
      e.w[0] -= 1;  // odd prime: no borrow
      two.w[0] = 2;
      PowMod(16, prime->w, two.w, e.w, 16, r.w);
      EXPECT_EQ(r.w[0], 1u);
      for (int i = 1; i < 16; ++i) EXPECT_EQ(r.w[i], 0u);
    }
  }
  // Seeded: the same seed gives the same key, another seed another key.
  const TestKey again = TestKey::Generate(0x51584C5400000000ull);
  EXPECT_EQ(0, Compare(32, again.n.w, 32, TestKey::Fixed(0).n.w));
  EXPECT_NE(0, Compare(32, TestKey::Fixed(1).n.w, 32, TestKey::Fixed(0).n.w));
}

// Random 32-byte messages recover exactly 256 bits, through all four
// residue classes the operation corrects (6: J, 3: 2J, 7: N - J, 2: 2(N - J)).
TEST(PublicOperation, RoundTripsThroughEveryAcceptedResidueClass) {
  for (int index : {0, 1}) {
    const TestKey& key = TestKey::Fixed(index);
    TestRandom rng(100 + index);
    std::set<int> classes;
    for (int i = 0; i < 48 || (classes.size() < 4 && i < 400); ++i) {
      const std::vector<unsigned char> message = rng.Bytes(32);
      int jClass = -1;
      const BigNum s = key.Sign(message.data(), &jClass);
      EXPECT_EQ(ResidueClassOf(key, s), jClass);
      classes.insert(jClass);
      int bits = 0;
      unsigned char out[64];
      ASSERT_EQ(PublicOperation(key.n, s, &bits, out), 0) << "message " << i << " class " << jClass;
      EXPECT_EQ(bits, 256);
      EXPECT_EQ(0, std::memcmp(out, message.data(), 32));
    }
    EXPECT_EQ(classes, (std::set<int>{2, 3, 6, 7}));
  }
}

TEST(PublicOperation, OtherResidueClassesGiveStatus10) {
  const TestKey& key = TestKey::Fixed(0);
  TestRandom rng(5);
  std::set<int> seen;
  for (int i = 0; i < 2000 && seen.size() < 4; ++i) {
    const BigNum s = rng.Below(key.n);
    const int jClass = ResidueClassOf(key, s);
    if (jClass != 0 && jClass != 1 && jClass != 4 && jClass != 5) continue;
    seen.insert(jClass);
    int bits = -1;
    unsigned char out[64];
    EXPECT_EQ(PublicOperation(key.n, s, &bits, out), kPublicBadClass) << jClass;
    EXPECT_EQ(bits, 0);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 4, 5}));
}

TEST(PublicOperation, EveryOneBitChangeOfTheSignatureFails) {
  const TestKey& key = TestKey::Fixed(0);
  const std::vector<unsigned char> message = TestRandom(9).Bytes(32);
  const BigNum good = key.Sign(message.data());
  for (int bit = 0; bit < 1024; ++bit) {
    BigNum s = good;
    s.w[bit / 32] ^= 1u << (bit % 32);
    int bits = 0;
    unsigned char out[64];
    EXPECT_NE(PublicOperation(key.n, s, &bits, out), 0) << "bit " << bit;
  }
}

// Intermediate integers that break the format, signed with the private key
// so that the public operation reaches the recovery.
TEST(PublicOperation, SignedButMalformedIntermediateIntegersFail) {
  const TestKey& key = TestKey::Fixed(0);
  const std::vector<unsigned char> message = TestRandom(10).Bytes(32);
  const std::vector<unsigned char> ir = EncodeMessage(256, message.data(), kKeySizeBits);
  const BigNum good = BigNumFromBytes(ir.data());
  const struct {
    const char* what;
    int word;
    std::uint32_t mask;
    int expect;
  } cases[] = {
      {"low nibble 0xE instead of 6", 0, 0x8, 0},
      {"low nibble 2 instead of 6", 0, 0x4, 0},
      {"bit 1022 clear", 31, 0x40000000u, kRecoverMismatch},
      {"a message bit changed", 10, 0x00010000u, 0},
  };
  for (const auto& c : cases) {
    BigNum bad = good;
    bad.w[c.word] ^= c.mask;
    const BigNum s = key.SignIr(bad);
    int bits = -1;
    unsigned char out[64];
    const int status = PublicOperation(key.n, s, &bits, out);
    if (c.expect) {
      EXPECT_EQ(status, c.expect) << c.what;
    }
    EXPECT_NE(status, 0) << c.what;
  }
}

// Keys and signatures come from the files being checked. Unusable ones end
// in a failed status at once: no diagnostic, no endless reduction.
TEST(PublicOperation, UnusableKeysAndOversizedSignaturesFailAtOnce) {
  const TestKey& key = TestKey::Fixed(0);
  const BigNum s = key.Sign(TestRandom(11).Bytes(32).data());
  BigNum zero{}, topZero = key.n, topLow = key.n, tiny{};
  topZero.w[31] = 0;
  topLow.w[31] = 0x7FFFFFFFu;
  tiny.w[0] = 7;
  BigNum equal = key.n, above = key.n, ones;
  above.w[0] += 2;  // N is odd and its low word not near 2^32 - 2 for this key
  ASSERT_GT(above.w[0], key.n.w[0]);
  for (auto& w : ones.w) w = 0xFFFFFFFFu;
  const struct {
    const char* what;
    BigNum modulus, signature;
    int expect;
  } cases[] = {
      {"zero modulus", zero, s, kPublicBadModulus},
      {"zero modulus, zero signature", zero, zero, kPublicBadModulus},
      {"top word 0", topZero, s, kPublicBadModulus},
      {"top word below 2^31", topLow, tiny, kPublicBadModulus},
      {"small modulus", tiny, tiny, kPublicBadModulus},
      {"signature equal to the modulus", key.n, equal, kPublicSignatureTooBig},
      {"signature above the modulus", key.n, above, kPublicSignatureTooBig},
      {"all-ones signature", key.n, ones, kPublicSignatureTooBig},
      {"all-ones modulus and signature", ones, ones, kPublicSignatureTooBig},
  };
  for (const auto& c : cases) {
    int bits = -1;
    unsigned char out[64];
    std::memset(out, 0xAA, sizeof out);
    ::testing::internal::CaptureStdout();
    const int status = PublicOperation(c.modulus, c.signature, &bits, out);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(status, c.expect) << c.what;
    EXPECT_EQ(bits, 0) << c.what;
    for (unsigned char b : out) EXPECT_EQ(b, 0) << c.what;
  }
}

// Forged keys that pass the shape checks (random 1024-bit moduli, even ones
// too) with random signatures below them: the operation always ends, and a
// random value never passes the recovery.
TEST(PublicOperation, ForgedModuliEndInAFailedStatus) {
  TestRandom rng(12);
  for (int i = 0; i < 300; ++i) {
    BigNum n;
    for (auto& w : n.w) w = rng.Word();
    n.w[31] |= 0x80000000u;
    if (i % 3 == 0) n.w[31] = 0x80000000u;
    if (i % 5 == 0)
      for (int k = 0; k < 31; ++k) n.w[k] = i % 2 ? 0xFFFFFFFFu : 0;
    const BigNum s = rng.Below(n);
    int bits = 0;
    unsigned char out[64];
    EXPECT_NE(PublicOperation(n, s, &bits, out), 0) << i;
  }
}

}  // namespace
}  // namespace qlx
