// Fixed-size big numbers, the word-array arithmetic the public operation
// needs, and the Rabin-Williams public operation with ISO/IEC 9796-1 message
// recovery.
#pragma once

#include <cstdint>
#include <vector>

namespace qlx {

// A 1024-bit unsigned number, word 0 least significant.
struct BigNum {
  std::uint32_t w[32];
};

constexpr int kBigNumWords = 32;
// Bits of the intermediate integer IR: one less than the 1024-bit modulus.
constexpr int kKeySizeBits = 1023;

// --- Word-array arithmetic (arrays of 32-bit words, least significant first)

// out = a - b over n words with borrow; out may alias a or b. A borrow out
// of the top word prints "Subtraction underflow in loongsub\n" to standard
// output and leaves the wrapped (two's-complement) difference in out.
// Returns 1 on that underflow, else 0.
int Subtract(int n, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out);

// Adds the 64-bit value v to x (n words) starting at word p and carries
// upward. Words at or beyond n are never touched; the carry that would go
// past word n - 1 is returned (0 when it was absorbed).
std::uint32_t AddAt(std::uint64_t v, int p, std::uint32_t* x, int n);

// out (2n words) = a * b (n words each). out must not overlap a or b.
void Multiply(int n, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out);

// Compares a (na words) with b (nb words); missing words count as 0.
// Returns -1, 0 or 1 (1 when a > b).
int Compare(int na, const std::uint32_t* a, int nb, const std::uint32_t* b);

// x (n words) = 0.
void Clear(int n, std::uint32_t* x);

// x (n words) = 2x; the top bit of word n - 1 is lost.
void ShiftLeft1(int n, std::uint32_t* x);

// x (k words) = x mod m (n words), in place, exact remainder.
// The modulus must have its top word at least 2^31 (its most significant
// bit set); otherwise nothing is changed and -1 is returned. 0 on success.
int Reduce(int n, const std::uint32_t* m, int k, std::uint32_t* x);

// out (n words) = a * b mod m (all n words). out may alias a or b.
// Same modulus condition and result as Reduce.
int MulMod(int n, const std::uint32_t* m, const std::uint32_t* a, const std::uint32_t* b,
           std::uint32_t* out);

// --- Byte strings of residues (byte 0 = least significant byte of word 0)

void BigNumToBytes(const BigNum& x, unsigned char out[128]);
BigNum BigNumFromBytes(const unsigned char in[128]);

// --- Public operation and message recovery

// Status codes besides 0 (success).
constexpr int kPublicBadClass = 10;         // J mod 8 is 0, 1, 4 or 5
constexpr int kPublicBadModulus = -11;      // top word below 2^31 (or zero modulus)
constexpr int kPublicSignatureTooBig = -12; // signature not below the modulus
// RecoverMessage failures.
constexpr int kRecoverBadKeySize = -1;      // ks outside what the encoding supports
constexpr int kRecoverTopBit = -2;          // ks mod 8 == 0 and the forced bit is clear
constexpr int kRecoverBadNibble = -3;       // low nibble of IR[0] is not 6
constexpr int kRecoverNoPadding = -4;       // no padding indicator, or one above 8
constexpr int kRecoverBadPadding = -5;      // padding bits of the top message byte set
constexpr int kRecoverMismatch = -6;        // re-encoding differs from IR

// J = S^2 mod N, corrected by J mod 8, then message recovery with ks = 1023.
// Returns 0 with *bitLength and message[0 .. z-1] filled (the rest of the 64
// bytes cleared), kPublicBadClass, or another nonzero failure. A modulus that
// cannot be a key and a signature not below the modulus fail at once.
int PublicOperation(const BigNum& modulus, const BigNum& signature, int* bitLength,
                    unsigned char message[64]);

// The 2t-byte intermediate integer IR (t = ceil((ks - 1) / 16)) for a
// message of `bits` bits (message[0] least significant). Returns an empty
// vector for sizes the encoding cannot hold (bits < 1, more message bytes
// than t or than 64, ks too small, or a forced bit outside IR).
std::vector<unsigned char> EncodeMessage(int bits, const unsigned char* message, int ks);

// Recovers the message from IR (2t bytes). Returns 0 with *bitLength and
// message[0 .. z-1] filled (the rest cleared), or one of kRecover*.
int RecoverMessage(const unsigned char* ir, int ks, int* bitLength, unsigned char message[64]);

}  // namespace qlx
