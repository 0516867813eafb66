#include "crypto/bignum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace qlx {
namespace {

using Words = std::vector<std::uint32_t>;

TEST(BigNumArithmetic, SubtractBorrowsAndReportsUnderflowOnce) {
  const struct {
    Words a, b, diff;
    bool underflow;
  } cases[] = {
      {{5, 0, 0}, {3, 0, 0}, {2, 0, 0}, false},
      {{0, 1, 0}, {1, 0, 0}, {0xFFFFFFFFu, 0, 0}, false},          // borrow across a word
      {{0, 0, 1}, {1, 0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}, false}, // borrow across two
      {{7, 7, 7}, {7, 7, 7}, {0, 0, 0}, false},
      {{1, 0, 0}, {2, 0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, true},  // wraps
      {{0, 0, 5}, {0, 1, 6}, {0, 0xFFFFFFFFu, 0xFFFFFFFEu}, true},
  };
  for (const auto& c : cases) {
    Words out(3);
    ::testing::internal::CaptureStdout();
    int under = Subtract(3, c.a.data(), c.b.data(), out.data());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.diff);
    EXPECT_EQ(under, c.underflow ? 1 : 0);
    EXPECT_EQ(printed, c.underflow ? "Subtraction underflow in loongsub\n" : "");
  }
  // out may be either operand.
  Words a = {0, 1}, b = {1, 0};
  Subtract(2, a.data(), b.data(), a.data());
  EXPECT_EQ(a, (Words{0xFFFFFFFFu, 0}));
  a = {0, 1};
  Subtract(2, a.data(), b.data(), b.data());
  EXPECT_EQ(b, (Words{0xFFFFFFFFu, 0}));
}

TEST(BigNumArithmetic, AddAtCarriesAndStaysInsideTheArray) {
  Words x = {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 9};
  EXPECT_EQ(AddAt(0x1FFFFFFFFull, 1, x.data(), 4), 0u);  // 2^32 + 0xFFFFFFFF at word 1
  EXPECT_EQ(x, (Words{1, 0xFFFFFFFEu, 1, 1, 9}));
  // A carry out of the last word is returned and word n is not touched.
  Words y = {0xFFFFFFFFu, 0xFFFFFFFFu, 42};
  EXPECT_EQ(AddAt(1, 0, y.data(), 2), 1u);
  EXPECT_EQ(y, (Words{0, 0, 42}));
}

TEST(BigNumArithmetic, MultiplyCompareClearShift) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::uint64_t a = rng(), b = rng();
    if (i == 0) a = b = ~0ull;
    Words wa = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32)};
    Words wb = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)};
    Words out(4, 0xDEADBEEFu);
    Multiply(2, wa.data(), wb.data(), out.data());
    unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(out[w], static_cast<std::uint32_t>(p >> (32 * w)));
  }

  const struct {
    Words a, b;
    int expect;
  } cmp[] = {
      {{1}, {1, 0, 0}, 0}, {{1, 0, 0}, {1}, 0}, {{0, 0, 1}, {5}, 1}, {{5}, {0, 1}, -1},
      {{2, 1}, {3, 1}, -1}, {{0xFFFFFFFFu, 0}, {0, 1}, -1}, {{}, {0, 0}, 0},
  };
  for (const auto& c : cmp)
    EXPECT_EQ(Compare(static_cast<int>(c.a.size()), c.a.data(), static_cast<int>(c.b.size()), c.b.data()), c.expect);

  Words x = {0x80000001u, 0x80000000u, 0x7FFFFFFFu};
  ShiftLeft1(3, x.data());
  EXPECT_EQ(x, (Words{2, 1, 0xFFFFFFFFu}));  // the top bit of word 2 was 0
  x = {0, 0, 0x80000000u};
  ShiftLeft1(3, x.data());
  EXPECT_EQ(x, (Words{0, 0, 0}));  // the top bit is lost
  x = {1, 2, 3};
  Clear(2, x.data());
  EXPECT_EQ(x, (Words{0, 0, 3}));
}

// Reduce must give the exact remainder: build x = q * m + r with r < m and
// check that r comes back. The moduli include the shapes where a quotient
// estimate from the top words is furthest off (top word exactly 2^31, lower
// words all 0 or all 1s) and remainders next to m.
TEST(BigNumArithmetic, ReduceGivesTheExactRemainder) {
  std::mt19937_64 rng(11);
  auto word = [&] { return static_cast<std::uint32_t>(rng()); };
  for (int n : {1, 2, 3, 16, 32}) {
    for (int trial = 0; trial < 60; ++trial) {
      Words m(n), q(n), r(n);
      for (auto& w : m) w = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 0xFFFFFFFFu : word();
      m[n - 1] = trial % 4 == 0 ? 0x80000000u : (word() | 0x80000000u);
      for (auto& w : q) w = trial % 5 == 0 ? 0xFFFFFFFFu : word();
      // r: random below m, or m - 1.
      if (trial % 2) {
        Words one(n, 0);
        one[0] = 1;
        Subtract(n, m.data(), one.data(), r.data());
      } else {
        for (auto& w : r) w = word();
        r[n - 1] = m[n - 1] > 0 ? word() % m[n - 1] : 0;
      }
      Words x(2 * n + 1, 0);
      Multiply(n, q.data(), m.data(), x.data());
      for (int i = 0; i < n; ++i) AddAt(r[i], i, x.data(), 2 * n + 1);
      // Vary the length of x: 2n + 1 words (top word zero) and 2n words.
      int k = trial % 2 ? 2 * n + 1 : 2 * n;
      ASSERT_EQ(x[2 * n], 0u);
      ASSERT_EQ(Reduce(n, m.data(), k, x.data()), 0);
      Words low(x.begin(), x.begin() + n);
      EXPECT_EQ(low, r) << "n=" << n << " trial=" << trial;
      for (int i = n; i < k; ++i) EXPECT_EQ(x[i], 0u);
    }
  }
  // Already reduced and shorter than the modulus: unchanged.
  Words m = {0, 0x80000000u}, x = {12345};
  EXPECT_EQ(Reduce(2, m.data(), 1, x.data()), 0);
  EXPECT_EQ(x[0], 12345u);
}

// A modulus without its top bit set (keys come from the files being
// checked) is refused and x is left as it was.
TEST(BigNumArithmetic, ReduceRefusesAModulusWithoutItsTopBit) {
  for (std::uint32_t top : {0u, 1u, 0x7FFFFFFFu}) {
    Words m = {5, top}, x = {1, 2, 3, 4};
    const Words before = x;
    EXPECT_EQ(Reduce(2, m.data(), 4, x.data()), -1) << top;
    EXPECT_EQ(x, before);
    Words out(2, 7);
    EXPECT_EQ(MulMod(2, m.data(), x.data(), x.data() + 2, out.data()), -1);
  }
}

// MulMod (on 64-bit limbs for an even number of words) agrees with the
// word-by-word Multiply and Reduce, for moduli and operands at their edges;
// so does a square (one operand given twice), which takes its own way.
TEST(BigNumArithmetic, MulModAgreesWithMultiplyAndReduce) {
  std::mt19937_64 rng(29);
  auto word = [&] { return static_cast<std::uint32_t>(rng()); };
  for (int n : {1, 2, 3, 4, 31, 32, 64, 65}) {
    for (int trial = 0; trial < 40; ++trial) {
      Words m(n), a(n), b(n);
      for (auto& w : m) w = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 0xFFFFFFFFu : word();
      m[n - 1] = trial % 4 == 0 ? 0x80000000u : (word() | 0x80000000u);
      for (auto& w : a) w = trial % 5 == 0 ? 0xFFFFFFFFu : word();
      for (auto& w : b) w = trial % 7 == 0 ? 0xFFFFFFFFu : trial % 7 == 1 ? 0 : word();
      if (trial % 6 == 0) b = a;
      Words x(2 * n, 0);
      Multiply(n, a.data(), b.data(), x.data());
      ASSERT_EQ(Reduce(n, m.data(), 2 * n, x.data()), 0);
      Words out(n, 7);
      ASSERT_EQ(MulMod(n, m.data(), a.data(), b.data(), out.data()), 0);
      EXPECT_EQ(out, Words(x.begin(), x.begin() + n)) << "n=" << n << " trial=" << trial;
      Words sq(2 * n, 0);
      Multiply(n, a.data(), a.data(), sq.data());
      ASSERT_EQ(Reduce(n, m.data(), 2 * n, sq.data()), 0);
      ASSERT_EQ(MulMod(n, m.data(), a.data(), a.data(), out.data()), 0);
      EXPECT_EQ(out, Words(sq.begin(), sq.begin() + n)) << "square, n=" << n << " trial=" << trial;
    }
  }
}

// Moduli and operands that take the limb division off its common path, from
// one limb up to the largest size on limbs: a quotient limb estimated one too
// large (m is added back), a window whose top two limbs equal the modulus'
// (the quotient limb is then B - 1), top limbs of all ones or of only the top
// bit, and results of 0 and 1. Each agrees with Multiply and Reduce.
TEST(BigNumArithmetic, MulModOnTheDivisionsEdges) {
  std::mt19937_64 rng(41);
  auto word = [&] { return static_cast<std::uint32_t>(rng()); };
  auto fill = [](Words& x, std::uint32_t w) { std::fill(x.begin(), x.end(), w); };
  using Make = std::function<void(int n, Words& m, Words& a, Words& b)>;
  const struct {
    const char* what;
    Make make;
    int expect;  // the result when it is 0 or 1, else -1
  } cases[] = {
      {"m's top two limbs over zeros times 2^(64(limbs-1)): one too large, then equal top limbs",
       [&](int n, Words& m, Words& a, Words& b) {
         for (auto& w : m) w = word() | 1;
         m[n - 1] |= 0x80000000u;
         fill(a, 0);
         for (int i = std::max(0, n - 4); i < n; ++i) a[i] = m[i];
         fill(b, 0);
         b[n - 2] = 1;
       },
       -1},
      {"m all ones, a = b = m - 1",
       [&](int, Words& m, Words& a, Words& b) {
         fill(m, 0xFFFFFFFFu);
         a = m;
         a[0] = 0xFFFFFFFEu;
         b = a;
       },
       1},
      {"m, a and b all ones", [&](int, Words& m, Words& a, Words& b) { fill(m, 0xFFFFFFFFu), a = m, b = m; }, 0},
      {"m only its top bit, a and b all ones",
       [&](int n, Words& m, Words& a, Words& b) {
         fill(m, 0);
         m[n - 1] = 0x80000000u;
         fill(a, 0xFFFFFFFFu);
         b = a;
       },
       -1},
      {"m = 2^(32n-1) + 1, a = b = m - 1",
       [&](int n, Words& m, Words& a, Words& b) {
         fill(m, 0);
         m[n - 1] = 0x80000000u;
         m[0] |= 1;
         a = m;
         a[0] -= 1;
         b = a;
       },
       1},
      {"top limb all ones, the rest random",
       [&](int n, Words& m, Words& a, Words& b) {
         for (auto& w : m) w = word();
         m[n - 1] = m[n - 2] = 0xFFFFFFFFu;
         for (auto& w : a) w = word();
         for (auto& w : b) w = word();
       },
       -1},
      {"top limb all ones over a zero limb, a = b all ones",
       [&](int n, Words& m, Words& a, Words& b) {
         for (auto& w : m) w = word();
         m[n - 1] = m[n - 2] = 0xFFFFFFFFu;
         if (n >= 4) m[n - 3] = m[n - 4] = 0;
         fill(a, 0xFFFFFFFFu);
         b = a;
       },
       -1},
      {"top limb only its top bit over an all-ones limb",
       [&](int n, Words& m, Words& a, Words& b) {
         for (auto& w : m) w = word();
         m[n - 1] = 0x80000000u;
         m[n - 2] = 0;
         if (n >= 4) m[n - 3] = m[n - 4] = 0xFFFFFFFFu;
         for (auto& w : a) w = word();
         b = a;
       },
       -1},
  };
  for (const auto& c : cases) {
    for (int n : {2, 4, 6, 32, 64}) {
      for (int trial = 0; trial < 4; ++trial) {
        Words m(n), a(n), b(n);
        c.make(n, m, a, b);
        Words x(2 * n, 0);
        Multiply(n, a.data(), b.data(), x.data());
        ASSERT_EQ(Reduce(n, m.data(), 2 * n, x.data()), 0);
        Words out(n, 7);
        ASSERT_EQ(MulMod(n, m.data(), a.data(), b.data(), out.data()), 0) << c.what;
        EXPECT_EQ(out, Words(x.begin(), x.begin() + n)) << c.what << ", n=" << n;
        if (c.expect >= 0) {
          Words small(n, 0);
          small[0] = static_cast<std::uint32_t>(c.expect);
          EXPECT_EQ(out, small) << c.what << ", n=" << n;
        }
      }
    }
  }
}

TEST(BigNumArithmetic, MulModMayOverwriteAnOperand) {
  // (2^64 - 1)^2 mod (2^63 + 25), checked with 128-bit arithmetic.
  const std::uint64_t mod = (1ull << 63) + 25, v = ~0ull;
  Words m = {static_cast<std::uint32_t>(mod), static_cast<std::uint32_t>(mod >> 32)};
  Words a = {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
  ASSERT_EQ(MulMod(2, m.data(), a.data(), a.data(), a.data()), 0);
  const std::uint64_t expect = static_cast<std::uint64_t>(static_cast<unsigned __int128>(v) * v % mod);
  EXPECT_EQ(a[0], static_cast<std::uint32_t>(expect));
  EXPECT_EQ(a[1], static_cast<std::uint32_t>(expect >> 32));
}

TEST(BigNumArithmetic, ByteStringIsLeastSignificantFirst) {
  BigNum x{};
  x.w[0] = 0x04030201u;
  x.w[31] = 0xA0B0C0D0u;
  unsigned char bytes[128];
  BigNumToBytes(x, bytes);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_EQ(bytes[124], 0xD0);
  EXPECT_EQ(bytes[127], 0xA0);
  BigNum back = BigNumFromBytes(bytes);
  EXPECT_EQ(0, Compare(32, back.w, 32, x.w));
}

// ISO/IEC 9796-1 encoding and recovery over key sizes and message lengths:
// every message whose redundancy survives the truncation comes back with its
// bit length, its top byte masked to the stated length.
TEST(MessageRecovery, RoundTripsOverKeySizesAndBitLengths) {
  std::mt19937_64 rng(3);
  // Beyond 2047 bits IR no longer fits the recovery's stack buffer; 65536 is
  // the largest size accepted.
  const int keySizes[] = {1023, 1024, 1022, 1016, 1017, 767, 512, 511, 130, 64, 18, 2047, 2048, 4095, 65536};
  for (int ks : keySizes) {
    const int t = (ks - 1 + 15) / 16;
    // The padding indicator's pair must lie below the truncated and forced
    // top bytes (byte ks/8 and above) to survive.
    const int maxBits = 8 * std::min({t, 64, ks / 8 / 2});
    for (int bits : {1, 2, 7, 8, 9, 63, 64, 65, 255, 256, 257, maxBits - 1, maxBits}) {
      if (bits < 1 || bits > maxBits) continue;
      std::vector<unsigned char> m(64);
      for (auto& b : m) b = static_cast<unsigned char>(rng());
      std::vector<unsigned char> ir = EncodeMessage(bits, m.data(), ks);
      ASSERT_EQ(ir.size(), static_cast<std::size_t>(2 * t)) << ks << "/" << bits;
      EXPECT_EQ(ir[0] & 0x0F, 6);
      int got = 0;
      unsigned char out[64];
      ASSERT_EQ(RecoverMessage(ir.data(), ks, &got, out), 0) << "ks=" << ks << " bits=" << bits;
      EXPECT_EQ(got, bits);
      const int z = (bits + 7) / 8;
      for (int j = 0; j < z - 1; ++j) EXPECT_EQ(out[j], m[j]);
      const int keep = bits - 8 * (z - 1);
      EXPECT_EQ(out[z - 1], m[z - 1] & ((1 << keep) - 1));
      for (int j = z; j < 64; ++j) EXPECT_EQ(out[j], 0);
    }
  }
}

// The 1023-bit layout of a 256-bit message: bit 1022 forced, bit 1023
// clear, the message in the even bytes twice, the odd bytes its shadow with
// the padding indicator 1 at byte 63.
TEST(MessageRecovery, LayoutOfA256BitMessage) {
  unsigned char m[32];
  for (int i = 0; i < 32; ++i) m[i] = static_cast<unsigned char>(0x11 * i + 3);
  std::vector<unsigned char> ir = EncodeMessage(256, m, 1023);
  ASSERT_EQ(ir.size(), 128u);
  EXPECT_EQ(ir[0], static_cast<unsigned char>(m[0] << 4 | 6));
  EXPECT_EQ(ir[127] & 0xC0, 0x40);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(ir[2 * i], m[i % 32]) << i;
  // Pair 32 is the first whose shadow nibble differs, by the indicator 1.
  int bits = 0;
  unsigned char out[64];
  EXPECT_EQ(RecoverMessage(ir.data(), 1023, &bits, out), 0);
  EXPECT_EQ(bits, 256);
  std::vector<unsigned char> noIndicator = ir;
  noIndicator[63] ^= 1;
  EXPECT_EQ(RecoverMessage(noIndicator.data(), 1023, &bits, out), kRecoverNoPadding);
}

TEST(MessageRecovery, DamagedIntermediateIntegersFail) {
  unsigned char m[32];
  for (int i = 0; i < 32; ++i) m[i] = static_cast<unsigned char>(i * 29 + 1);
  const std::vector<unsigned char> good = EncodeMessage(256, m, 1023);
  const struct {
    const char* what;
    int byte;
    unsigned char xorMask;
    int expect;  // 0: any failure
  } cases[] = {
      {"low nibble of byte 0 not 6", 0, 0x03, kRecoverBadNibble},
      {"bit 1022 clear", 127, 0x40, kRecoverMismatch},
      {"bit 1023 set", 127, 0x80, kRecoverMismatch},
      {"indicator above 8", 63, 0x01 ^ 0x09, kRecoverNoPadding},
      {"a message byte changed", 20, 0x01, 0},
      {"a shadow byte changed", 21, 0x10, 0},
      {"the repeated copy changed", 100, 0x80, kRecoverMismatch},
      {"top nibble of byte 0 changed", 0, 0x50, 0},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> ir = good;
    ir[c.byte] ^= c.xorMask;
    int bits = -1;
    unsigned char out[64];
    out[0] = 0xAA;
    int status = RecoverMessage(ir.data(), 1023, &bits, out);
    if (c.expect) {
      EXPECT_EQ(status, c.expect) << c.what;
    }
    EXPECT_NE(status, 0) << c.what;
    EXPECT_EQ(bits, 0) << c.what;
    EXPECT_EQ(out[0], 0) << c.what;
  }
  // With ks a multiple of 8 the forced bit is bit 7 of byte ks/8 - 1.
  std::vector<unsigned char> ir = EncodeMessage(256, m, 1024);
  ASSERT_EQ(ir.size(), 128u);
  ir[127] &= 0x7F;
  int bits = 0;
  unsigned char out[64];
  EXPECT_EQ(RecoverMessage(ir.data(), 1024, &bits, out), kRecoverTopBit);
}

TEST(MessageRecovery, SizesTheEncodingCannotHoldAreRefused) {
  unsigned char m[64] = {1};
  EXPECT_TRUE(EncodeMessage(0, m, 1023).empty());
  EXPECT_TRUE(EncodeMessage(513, m, 1023).empty());  // more bytes than the message buffer
  EXPECT_TRUE(EncodeMessage(40, m, 64).empty());     // 5 bytes, t = 4
  EXPECT_TRUE(EncodeMessage(8, m, 1025).empty());    // forced bit beyond the 2t bytes
  EXPECT_TRUE(EncodeMessage(8, m, 1).empty());
  EXPECT_FALSE(EncodeMessage(32, m, 64).empty());
  int bits = 0;
  unsigned char out[64];
  unsigned char ir[256] = {0x06};
  EXPECT_EQ(RecoverMessage(ir, 1025, &bits, out), kRecoverBadKeySize);
  EXPECT_EQ(RecoverMessage(ir, 0, &bits, out), kRecoverBadKeySize);
}

}  // namespace
}  // namespace qlx
