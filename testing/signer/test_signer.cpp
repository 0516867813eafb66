#include "testing/signer/test_signer.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace qlx::testing {
namespace {

constexpr int kHalfWords = 16;

bool IsZero(int n, const std::uint32_t* x) {
  for (int i = 0; i < n; ++i)
    if (x[i]) return false;
  return true;
}

bool IsOne(int n, const std::uint32_t* x) { return x[0] == 1 && IsZero(n - 1, x + 1); }

void ShiftRight1(int n, std::uint32_t* x) {
  for (int i = 0; i < n - 1; ++i) x[i] = x[i] >> 1 | x[i + 1] << 31;
  x[n - 1] >>= 1;
}

// x mod d for a small d.
std::uint32_t SmallMod(int n, const std::uint32_t* x, std::uint32_t d) {
  std::uint64_t r = 0;
  for (int i = n - 1; i >= 0; --i) r = ((r << 32) | x[i]) % d;
  return static_cast<std::uint32_t>(r);
}

// Subtracts a small value; the caller knows there is no underflow.
void SubtractSmall(int n, std::uint32_t* x, std::uint32_t v) {
  for (int i = 0; i < n && v; ++i) {
    const std::uint32_t before = x[i];
    x[i] -= v;
    v = before < v ? 1 : 0;
  }
}

std::vector<std::uint32_t> OddPrimesBelow(std::uint32_t limit) {
  std::vector<bool> composite(limit, false);
  std::vector<std::uint32_t> primes;
  for (std::uint32_t i = 3; i < limit; i += 2) {
    if (composite[i]) continue;
    primes.push_back(i);
    for (std::uint64_t j = static_cast<std::uint64_t>(i) * i; j < limit; j += 2 * i) composite[j] = true;
  }
  return primes;
}

// Strong probable-prime test for c = 3 mod 4, where c - 1 = 2 * odd:
// a^((c-1)/2) must be 1 or c - 1 for every base.
bool IsProbablePrime(const Half& c) {
  Half e = c;
  SubtractSmall(kHalfWords, e.w, 1);
  Half minusOne = e;
  ShiftRight1(kHalfWords, e.w);
  static constexpr std::uint32_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
  for (std::uint32_t base : kBases) {
    Half a{}, x{};
    a.w[0] = base;
    PowMod(kHalfWords, c.w, a.w, e.w, kHalfWords, x.w);
    if (!IsOne(kHalfWords, x.w) && Compare(kHalfWords, x.w, kHalfWords, minusOne.w) != 0) return false;
  }
  return true;
}

// A 512-bit prime of the given residue modulo 8 (3 or 7) with its top two
// bits set, so that the product of two such primes has exactly 1024 bits.
Half RandomPrime(TestRandom& rng, std::uint32_t residue) {
  static const std::vector<std::uint32_t> smallPrimes = OddPrimesBelow(4000);
  for (;;) {
    Half c;
    for (auto& word : c.w) word = rng.Word();
    c.w[kHalfWords - 1] |= 0xC0000000u;
    c.w[0] = (c.w[0] & ~7u) | residue;
    std::vector<std::uint32_t> rest(smallPrimes.size());
    for (std::size_t i = 0; i < smallPrimes.size(); ++i) rest[i] = SmallMod(kHalfWords, c.w, smallPrimes[i]);
    for (;;) {
      bool sieved = true;
      for (std::uint32_t r : rest)
        if (r == 0) {
          sieved = false;
          break;
        }
      if (sieved && IsProbablePrime(c)) return c;
      // Next candidate of the same residue class; start over if the top
      // bits would change.
      if (AddAt(8, 0, c.w, kHalfWords) != 0 || (c.w[kHalfWords - 1] & 0xC0000000u) != 0xC0000000u) break;
      for (std::size_t i = 0; i < smallPrimes.size(); ++i) rest[i] = (rest[i] + 8) % smallPrimes[i];
    }
  }
}

// x mod m for a 1024-bit x and a 512-bit prime m.
Half ModHalf(const BigNum& x, const Half& m) {
  BigNum t = x;
  Reduce(kHalfWords, m.w, kBigNumWords, t.w);
  Half out;
  std::memcpy(out.w, t.w, sizeof out.w);
  return out;
}

// Euler's criterion for a prime p: x is a square (or 0) when
// x^((p-1)/2) is 1.
bool IsSquareMod(const Half& x, const Half& p) {
  if (IsZero(kHalfWords, x.w)) return true;
  Half e = p, r;
  ShiftRight1(kHalfWords, e.w);  // (p - 1) / 2 for odd p
  PowMod(kHalfWords, p.w, x.w, e.w, kHalfWords, r.w);
  return IsOne(kHalfWords, r.w);
}

// The square root of a square x modulo p = 3 mod 4: x^((p+1)/4).
Half SqrtMod(const Half& x, const Half& p) {
  Half e = p, r;
  AddAt(1, 0, e.w, kHalfWords);  // p < 2^512 - 1, no carry out
  ShiftRight1(kHalfWords, e.w);
  ShiftRight1(kHalfWords, e.w);
  PowMod(kHalfWords, p.w, x.w, e.w, kHalfWords, r.w);
  return r;
}

}  // namespace

void PowMod(int n, const std::uint32_t* m, const std::uint32_t* base, const std::uint32_t* exp,
            int expWords, std::uint32_t* out) {
  std::vector<std::uint32_t> result(n, 0), b(base, base + n);
  result[0] = 1;
  Reduce(n, m, n, result.data());
  Reduce(n, m, n, b.data());
  for (int i = expWords - 1; i >= 0; --i) {
    for (int bit = 31; bit >= 0; --bit) {
      MulMod(n, m, result.data(), result.data(), result.data());
      if ((exp[i] >> bit) & 1) MulMod(n, m, result.data(), b.data(), result.data());
    }
  }
  std::memcpy(out, result.data(), sizeof(std::uint32_t) * n);
}

std::vector<unsigned char> TestRandom::Bytes(std::size_t count) {
  std::vector<unsigned char> out(count);
  for (auto& b : out) b = static_cast<unsigned char>(engine_());
  return out;
}

BigNum TestRandom::Below(const BigNum& bound) {
  int top = kBigNumWords - 1;
  while (top >= 0 && bound.w[top] == 0) --top;
  if (top < 0) throw std::invalid_argument("TestRandom::Below: zero bound");
  std::uint32_t mask = bound.w[top];
  for (int s = 1; s < 32; s <<= 1) mask |= mask >> s;
  for (;;) {
    BigNum x{};
    for (int i = 0; i <= top; ++i) x.w[i] = Word();
    x.w[top] &= mask;
    if (Compare(kBigNumWords, x.w, kBigNumWords, bound.w) < 0) return x;
  }
}

TestKey TestKey::Generate(std::uint64_t seed) {
  TestRandom rng(seed);
  TestKey key;
  key.p_ = RandomPrime(rng, 3);
  key.q_ = RandomPrime(rng, 7);
  Multiply(kHalfWords, key.p_.w, key.q_.w, key.n.w);
  if (key.n.w[kBigNumWords - 1] < 0x80000000u) throw std::logic_error("TestKey: modulus below 1024 bits");
  // p^(q-2) mod q by Fermat, for the Chinese remainder step.
  Half e = key.q_;
  SubtractSmall(kHalfWords, e.w, 2);
  PowMod(kHalfWords, key.q_.w, key.p_.w, e.w, kHalfWords, key.pInvModQ_.w);
  return key;
}

const TestKey& TestKey::Fixed(int index) {
  static std::map<int, TestKey> cache;
  auto it = cache.find(index);
  if (it == cache.end()) it = cache.emplace(index, Generate(0x51584C5400000000ull + static_cast<unsigned>(index))).first;
  return it->second;
}

BigNum TestKey::Sign(const unsigned char message[32], int* jClass) const {
  return SignBits(256, message, jClass);
}

BigNum TestKey::SignBits(int bits, const unsigned char* message, int* jClass) const {
  const std::vector<unsigned char> ir = EncodeMessage(bits, message, kKeySizeBits);
  if (ir.size() != 128) throw std::invalid_argument("TestKey::SignBits: message does not fit the key");
  return SignIr(BigNumFromBytes(ir.data()), jClass);
}

BigNum TestKey::SignIr(const BigNum& ir, int* jClass) const {
  if (ir.w[0] & 1) throw std::invalid_argument("TestKey::SignIr: IR must be even");
  if (Compare(kBigNumWords, ir.w, kBigNumWords, n.w) >= 0) throw std::invalid_argument("TestKey::SignIr: IR >= N");
  BigNum half = ir;
  ShiftRight1(kBigNumWords, half.w);
  BigNum candidates[4] = {ir, half, {}, {}};
  Subtract(kBigNumWords, n.w, ir.w, candidates[2].w);
  Subtract(kBigNumWords, n.w, half.w, candidates[3].w);

  for (int c = 0; c < 4; ++c) {
    const Half xp = ModHalf(candidates[c], p_), xq = ModHalf(candidates[c], q_);
    if (!IsSquareMod(xp, p_) || !IsSquareMod(xq, q_)) continue;
    const Half rp = SqrtMod(xp, p_), rq = SqrtMod(xq, q_);
    // s = rp + p * ((rq - rp) * p^-1 mod q), which lies below pq.
    Half rpModQ = rp;
    Reduce(kHalfWords, q_.w, kHalfWords, rpModQ.w);
    Half diff;
    if (Compare(kHalfWords, rq.w, kHalfWords, rpModQ.w) >= 0) {
      Subtract(kHalfWords, rq.w, rpModQ.w, diff.w);
    } else {
      Subtract(kHalfWords, q_.w, rpModQ.w, diff.w);
      for (int i = 0; i < kHalfWords; ++i) AddAt(rq.w[i], i, diff.w, kHalfWords);
    }
    Half h;
    MulMod(kHalfWords, q_.w, diff.w, pInvModQ_.w, h.w);
    BigNum s;
    Multiply(kHalfWords, p_.w, h.w, s.w);
    for (int i = 0; i < kHalfWords; ++i) AddAt(rp.w[i], i, s.w, kBigNumWords);
    if (jClass) *jClass = static_cast<int>(candidates[c].w[0] & 7);
    return s;
  }
  throw std::logic_error("TestKey::SignIr: no candidate is a square (IR shares a factor with N)");
}

}  // namespace qlx::testing
