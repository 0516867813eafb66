// Test-only Rabin-Williams signer with ISO/IEC 9796-1 message encoding. It
// holds private keys and must never be linked into a program.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "crypto/bignum.h"

namespace qlx::testing {

// 512-bit numbers: the private primes.
struct Half {
  std::uint32_t w[16];
};

// out (n words) = base^exp mod m (m with its top bit set; exp of expWords
// words). Square-and-multiply; fine for tests.
void PowMod(int n, const std::uint32_t* m, const std::uint32_t* base, const std::uint32_t* exp,
            int expWords, std::uint32_t* out);

// A seeded source of words and bytes, so that every fixture is reproducible.
class TestRandom {
 public:
  explicit TestRandom(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t Word() { return static_cast<std::uint32_t>(engine_()); }
  std::vector<unsigned char> Bytes(std::size_t count);
  // A uniformly random number below `bound`.
  BigNum Below(const BigNum& bound);

 private:
  std::mt19937_64 engine_;
};

class TestKey {
 public:
  // A key made from a seed: primes p = 3 mod 8 and q = 7 mod 8 of 512 bits
  // each, N = pq of exactly 1024 bits.
  static TestKey Generate(std::uint64_t seed);
  // Keys from fixed seeds, generated once per process.
  static const TestKey& Fixed(int index);

  // The public modulus N.
  BigNum n;

  // Signs a 256-bit message (32 bytes, byte 0 least significant).
  BigNum Sign(const unsigned char message[32], int* jClass = nullptr) const;
  // Signs a message of any bit length the 1023-bit encoding holds.
  BigNum SignBits(int bits, const unsigned char* message, int* jClass = nullptr) const;
  // Signs an even intermediate integer IR below N: of IR, IR/2, N - IR and
  // N - IR/2 exactly one is a square modulo N; returns a square root of it.
  // *jClass receives the residue class J mod 8 the verifier will see
  // (6, 3, 7 or 2 in that order of candidates).
  BigNum SignIr(const BigNum& ir, int* jClass = nullptr) const;

  const Half& P() const { return p_; }
  const Half& Q() const { return q_; }

 private:
  Half p_{}, q_{};
  Half pInvModQ_{};
};

}  // namespace qlx::testing
