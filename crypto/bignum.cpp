#include "crypto/bignum.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace qlx {
namespace {

// ISO/IEC 9796-1 nibble permutation and its inverse.
constexpr unsigned char kPi[16] = {0xE, 0x3, 0x5, 0x8, 0x9, 0x4, 0x2, 0xF,
                                   0x0, 0xD, 0xB, 0x6, 0x7, 0xA, 0xC, 0x1};
constexpr unsigned char kPiInv[16] = {0x8, 0xF, 0x6, 0x1, 0x5, 0x2, 0xB, 0xC,
                                      0x3, 0x4, 0xD, 0xA, 0xE, 0x9, 0x0, 0x7};

// The permutation of both nibbles of every byte, made once at compile time.
struct ShadowTable {
  unsigned char of[256];
  constexpr ShadowTable() : of() {
    for (int b = 0; b < 256; ++b) of[b] = static_cast<unsigned char>(kPi[b >> 4] << 4 | kPi[b & 0xF]);
  }
};
constexpr ShadowTable kShadow;

unsigned char Shadow(unsigned char b) { return kShadow.of[b]; }
unsigned char ShadowInv(unsigned char b) {
  return static_cast<unsigned char>(kPiInv[b >> 4] << 4 | kPiInv[b & 0xF]);
}

// Largest message and key sizes the encoding accepts; the recovered message
// has room for 64 bytes.
constexpr int kMaxMessageBytes = 64;
constexpr int kMaxKeySize = 1 << 16;

struct Layout {
  int t = 0;  // IR has 2t bytes
  int k = 0;  // ks mod 8
  int p = 0;  // ks / 8
};

// The byte layout of IR for a key size, or false when a forced bit would lie
// outside the 2t bytes (or the size is absurd).
bool LayoutFor(int ks, Layout* out) {
  if (ks < 2 || ks > kMaxKeySize) return false;
  Layout l;
  l.t = (ks - 1 + 15) / 16;
  l.k = ks % 8;
  l.p = ks / 8;
  if (l.k != 0 && l.p >= 2 * l.t) return false;
  if (l.k == 0 && (l.p < 1 || l.p - 1 >= 2 * l.t)) return false;
  *out = l;
  return true;
}

}  // namespace

int Subtract(int n, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t d = static_cast<std::uint64_t>(a[i]) - b[i] - borrow;
    out[i] = static_cast<std::uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  if (borrow) {
    std::fputs("Subtraction underflow in loongsub\n", stdout);
    return 1;
  }
  return 0;
}

std::uint32_t AddAt(std::uint64_t v, int p, std::uint32_t* x, int n) {
  while (v != 0 && p < n) {
    std::uint64_t s = static_cast<std::uint64_t>(x[p]) + (v & 0xFFFFFFFFu);
    x[p] = static_cast<std::uint32_t>(s);
    v = (v >> 32) + (s >> 32);
    ++p;
  }
  return static_cast<std::uint32_t>(v);
}

void Multiply(int n, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out) {
  Clear(2 * n, out);
  for (int i = 0; i < n; ++i) {
    std::uint64_t carry = 0;
    const std::uint64_t ai = a[i];
    for (int j = 0; j < n; ++j) {
      std::uint64_t t = ai * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    out[i + n] = static_cast<std::uint32_t>(carry);
  }
}

int Compare(int na, const std::uint32_t* a, int nb, const std::uint32_t* b) {
  for (int i = (na > nb ? na : nb) - 1; i >= 0; --i) {
    std::uint32_t x = i < na ? a[i] : 0;
    std::uint32_t y = i < nb ? b[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

void Clear(int n, std::uint32_t* x) {
  for (int i = 0; i < n; ++i) x[i] = 0;
}

void ShiftLeft1(int n, std::uint32_t* x) {
  for (int i = n - 1; i > 0; --i) x[i] = x[i] << 1 | x[i - 1] >> 31;
  if (n > 0) x[0] <<= 1;
}

// Long division by words with a normalised divisor (top bit set): each
// quotient word is estimated from the top two words of the running remainder
// and is at most two too large, so at most two add-backs follow. Keys come
// from the files being checked, so a modulus that does not meet the
// condition is refused here instead of risking a division by zero or an
// estimate that never converges.
int Reduce(int n, const std::uint32_t* m, int k, std::uint32_t* x) {
  if (n < 1 || m[n - 1] < 0x80000000u) return -1;
  if (k < n) return 0;  // x < 2^(32(n-1)) <= m already
  const std::uint64_t d = m[n - 1];
  for (int s = k - n; s >= 0; --s) {
    // The window x[s .. s+n] is below m * 2^32 here.
    const std::uint64_t top = s + n < k ? x[s + n] : 0;
    std::uint64_t q = (top << 32 | x[s + n - 1]) / d;
    if (q > 0xFFFFFFFFu) q = 0xFFFFFFFFu;
    std::uint64_t carry = 0;
    std::int64_t borrow = 0;
    for (int j = 0; j < n; ++j) {
      std::uint64_t prod = q * m[j] + carry;
      carry = prod >> 32;
      std::int64_t t = static_cast<std::int64_t>(x[s + j]) - static_cast<std::int64_t>(prod & 0xFFFFFFFFu) + borrow;
      x[s + j] = static_cast<std::uint32_t>(t);
      borrow = t >> 32;  // 0 or -1
    }
    std::int64_t high = static_cast<std::int64_t>(top) - static_cast<std::int64_t>(carry) + borrow;
    while (high < 0) {  // q was too large: add m back
      std::uint64_t c = 0;
      for (int j = 0; j < n; ++j) {
        std::uint64_t sum = static_cast<std::uint64_t>(x[s + j]) + m[j] + c;
        x[s + j] = static_cast<std::uint32_t>(sum);
        c = sum >> 32;
      }
      high += static_cast<std::int64_t>(c);
    }
    if (s + n < k) x[s + n] = static_cast<std::uint32_t>(high);  // 0 now
  }
  return 0;
}

namespace {

using Limb = std::uint64_t;
using DoubleLimb = unsigned __int128;
constexpr int kMaxLimbs = 32;                  // MulMod of up to 64 words runs on limbs
constexpr int kKeyLimbs = kBigNumWords / 2;    // the public operation's size

Limb High(DoubleLimb v) { return static_cast<Limb>(v >> 64); }

// The double-limb product a * b as its two limbs. Everything after the
// product runs on single limbs with explicit carries: on double limbs GCC
// keeps zero-extended copies of the operands on the stack once the loops
// are unrolled.
//
// The rows below are unrolled in pairs only: unrolled whole for the key's
// size they are several KiB of code, which a check runs once a file, mostly
// from outside the instruction cache; measured, pairs take less time.
inline Limb MulHigh(Limb a, Limb b, Limb* low) {
  const DoubleLimb p = static_cast<DoubleLimb>(a) * b;
  *low = static_cast<Limb>(p);
  return High(p);
}

// The top two limbs of a normalised modulus and v = floor((B^3 - 1) / (d1 B
// + d0)) - B, B = 2^64: with it each quotient limb costs two products and a
// few corrections instead of a 128-by-64-bit division (the reciprocal and
// the 3-by-2 division of Moeller and Granlund, "Improved division by
// invariant integers", 2011).
struct Divisor {
  Limb d1, d0, v;
};

Divisor PrepareDivisor(Limb d1, Limb d0) {
  // floor((B^2 - 1) / d1) - B, which fits a limb as d1 >= B / 2: the one
  // division the reduction makes.
  Limb v = static_cast<Limb>(((static_cast<DoubleLimb>(~d1) << 64) | ~Limb{0}) / d1);
  // Refined for d0: subtract what the larger divisor takes away.
  Limb p = d1 * v + d0;
  if (p < d0) {
    --v;
    if (p >= d1) {
      --v;
      p -= d1;
    }
    p -= d1;
  }
  Limb t0;
  const Limb t1 = MulHigh(v, d0, &t0);
  p += t1;
  if (p < t1) {
    --v;
    if (p > d1 || (p == d1 && t0 >= d0)) --v;
  }
  return {d1, d0, v};
}

// floor((u2 B^2 + u1 B + u0) / (d1 B + d0)), which is below B as (u2, u1)
// < (d1, d0) is required, and the remainder in (*rem1, *rem0). The two-limb
// values wrap modulo B^2 on purpose.
inline Limb Divide3By2(const Divisor& d, Limb u2, Limb u1, Limb u0, Limb* rem1, Limb* rem0) {
  // (q1, q0) = v u2 + (u2, u1)
  Limb q0;
  Limb q1 = MulHigh(d.v, u2, &q0);
  q0 += u1;
  q1 += u2 + (q0 < u1 ? 1 : 0);
  // (r1, r0) = (u1 - q1 d1, u0) - q1 d0 - (d1, d0)
  Limb r1 = u1 - q1 * d.d1;
  Limb t0;
  const Limb t1 = MulHigh(d.d0, q1, &t0);
  Limb r0 = u0 - t0;
  r1 -= t1 + (u0 < t0 ? 1 : 0);
  const Limb borrow = r0 < d.d0 ? 1 : 0;
  r0 -= d.d0;
  r1 -= d.d1 + borrow;
  ++q1;
  if (r1 >= q0) {
    --q1;
    r0 += d.d0;
    r1 += d.d1 + (r0 < d.d0 ? 1 : 0);
  }
  if (r1 > d.d1 || (r1 == d.d1 && r0 >= d.d0)) {  // rare
    ++q1;
    r1 -= d.d1 + (r0 < d.d0 ? 1 : 0);
    r0 -= d.d0;
  }
  *rem1 = r1;
  *rem0 = r0;
  return q1;
}

// x[0 .. n-1] += q * m[0 .. n-1]; returns the carry out. q * m[j] + x[j] +
// carry is at most B^2 - 1, so the high limb never overflows.
inline Limb AddMultiple(int n, const Limb* m, Limb q, Limb* x) {
  Limb carry = 0;
#pragma GCC unroll 2
  for (int j = 0; j < n; ++j) {
    Limb low;
    Limb high = MulHigh(q, m[j], &low);
    low += carry;
    high += low < carry ? 1 : 0;
    const Limb v = x[j] + low;
    high += v < low ? 1 : 0;
    x[j] = v;
    carry = high;
  }
  return carry;
}

// x[0 .. n-1] -= q * m[0 .. n-1]; returns what is owed beyond limb n - 1:
// one running limb for the product's carry and the subtraction's borrow.
// q * m[j] + carry is at most 2^128 - 2^64, and when its high limb is all
// ones its low limb is 0 and borrows nothing, so the sum fits a limb. The
// overflow builtin (GCC's and Clang's) takes the borrow from the
// subtraction's own flag: fewer instructions than a comparison here.
inline Limb SubtractMultiple(int n, const Limb* m, Limb q, Limb* x) {
  Limb carry = 0;
#pragma GCC unroll 2
  for (int j = 0; j < n; ++j) {
    const DoubleLimb t = static_cast<DoubleLimb>(q) * m[j] + carry;
    carry = High(t) + __builtin_sub_overflow(x[j], static_cast<Limb>(t), &x[j]);
  }
  return carry;
}

// x[0 .. n-1] += m[0 .. n-1]; returns the carry out.
inline Limb AddLimbs(int n, const Limb* m, Limb* x) {
  Limb carry = 0;
#pragma GCC unroll 2
  for (int j = 0; j < n; ++j) {
    const Limb sum = x[j] + carry;
    carry = sum < carry ? 1 : 0;
    x[j] = sum + m[j];
    carry += x[j] < sum ? 1 : 0;
  }
  return carry;
}

// x (2n limbs) = x mod m (n limbs, m normalised: its top bit set), the
// remainder in x[0 .. n-1] and the limbs above cleared. Long division by
// limbs: each quotient limb comes from the window's top three limbs and the
// modulus' top two, which makes it exact or one too large (then m is added
// back once). That division leaves the window's top two limbs' remainder,
// so only q times the n - 2 limbs below them remains to subtract.
inline void ReduceLimbs(int n, const Limb* m, Limb* x) {
  if (n == 1) {
    x[0] = static_cast<Limb>(((static_cast<DoubleLimb>(x[1]) << 64) | x[0]) % m[0]);
    x[1] = 0;
    return;
  }
  const Divisor div = PrepareDivisor(m[n - 1], m[n - 2]);
  for (int s = n; s >= 0; --s) {
    // The window w[0 .. n] is below m * B here; its top limb lies beyond x
    // in the first step.
    Limb* w = x + s;
    const Limb top = s < n ? w[n] : 0;
    const Limb u1 = w[n - 1];
    if (top == div.d1 && u1 == div.d0) {
      // (top, u1) <= (d1, d0) as the window is below m * B. At equality the
      // quotient limb is B - 1 exactly: with the window W = (d1, d0) B^(n-1)
      // + Wl and m = (d1, d0) B^(n-2) + ml, W - (B - 1) m = Wl + (d1, d0)
      // B^(n-2) - (B - 1) ml > B^n / 2 - B^(n-1) > 0, and it is below m.
      SubtractMultiple(n, m, ~Limb{0}, w);  // takes all of top
    } else {
      Limb r1, r0;
      const Limb q = Divide3By2(div, top, u1, w[n - 2], &r1, &r0);
      // At q = 0 the window (top 0) stays as it is: always so in the first
      // step of a product of operands below m, whose top half is below m.
      if (q != 0) {
        // The window minus q m is (r1, r0, w[n-3] .. w[0]) - q (m[n-3] ..
        // m[0]).
        const Limb owed = SubtractMultiple(n - 2, m, q, w);
        const Limb borrow = r0 < owed ? 1 : 0;
        w[n - 2] = r0 - owed;
        w[n - 1] = r1 - borrow;
        // Negative when q was one too large: adding m back carries out of
        // the top limb, which cancels the borrow.
        if (r1 < borrow) AddLimbs(n, m, w);
      }
    }
    if (s < n) w[n] = 0;  // what is left of it is 0 now
  }
}

// out = a * b mod m on `n` 64-bit limbs (m normalised). out may alias a or
// b.
inline void MulModLimbs(int n, const Limb* m, const Limb* a, const Limb* b, Limb* out) {
  // The rows of products add into x, so its 2n limbs start at 0.
  Limb x[2 * kMaxLimbs];
  for (int i = 0; i < 2 * n; ++i) x[i] = 0;
  if (a == b) {
    // A square (the public operation's): each cross product once, doubled,
    // and the squares of the limbs added.
    for (int i = 0; i + 1 < n; ++i) x[i + n] = AddMultiple(n - 1 - i, a + i + 1, a[i], x + 2 * i + 1);
    Limb shifted = 0;
    for (int i = 0; i < 2 * n; ++i) {
      const Limb top = x[i] >> 63;
      x[i] = x[i] << 1 | shifted;
      shifted = top;
    }
    Limb carry = 0;
    for (int i = 0; i < n; ++i) {
      // (x[2i + 1], x[2i]) += a[i]^2 + carry; each limb's carry out is 0 or 1.
      Limb lo;
      const Limb hi = MulHigh(a[i], a[i], &lo);
      Limb low = x[2 * i] + lo;
      Limb up = low < lo ? 1 : 0;
      low += carry;
      up += low < carry ? 1 : 0;
      x[2 * i] = low;
      Limb high = x[2 * i + 1] + hi;
      carry = high < hi ? 1 : 0;
      high += up;
      carry += high < up ? 1 : 0;
      x[2 * i + 1] = high;
    }
  } else {
    for (int i = 0; i < n; ++i) x[i + n] = AddMultiple(n, b, a[i], x + i);
  }
  ReduceLimbs(n, m, x);
  for (int i = 0; i < n; ++i) out[i] = x[i];
}

// Word i of a residue is bits 32i.., limb i bits 64i..: on a little-endian
// machine the two arrays are the same bytes.
void WordsToLimbs(int limbs, const std::uint32_t* w, Limb* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, w, sizeof(Limb) * limbs);
  } else {
    for (int i = 0; i < limbs; ++i) out[i] = static_cast<Limb>(w[2 * i + 1]) << 32 | w[2 * i];
  }
}

void LimbsToWords(int limbs, const Limb* l, std::uint32_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, l, sizeof(Limb) * limbs);
  } else {
    for (int i = 0; i < limbs; ++i) {
      out[2 * i] = static_cast<std::uint32_t>(l[i]);
      out[2 * i + 1] = static_cast<std::uint32_t>(l[i] >> 32);
    }
  }
}

}  // namespace

int MulMod(int n, const std::uint32_t* m, const std::uint32_t* a, const std::uint32_t* b,
           std::uint32_t* out) {
  if (n < 1 || m[n - 1] < 0x80000000u) return -1;
  if (n % 2 == 0 && n / 2 <= kMaxLimbs) {
    const int limbs = n / 2;
    Limb ml[kMaxLimbs], al[kMaxLimbs], bl[kMaxLimbs], rl[kMaxLimbs];
    WordsToLimbs(limbs, m, ml);
    WordsToLimbs(limbs, a, al);
    const Limb* bp = al;
    if (a != b) {
      WordsToLimbs(limbs, b, bl);
      bp = bl;
    }
    // The key's size as a constant: its loops take fewer instructions.
    if (limbs == kKeyLimbs)
      MulModLimbs(kKeyLimbs, ml, al, bp, rl);
    else
      MulModLimbs(limbs, ml, al, bp, rl);
    LimbsToWords(limbs, rl, out);
    return 0;
  }
  std::vector<std::uint32_t> product(2 * static_cast<std::size_t>(n));
  Multiply(n, a, b, product.data());
  Reduce(n, m, 2 * n, product.data());
  std::memcpy(out, product.data(), sizeof(std::uint32_t) * n);
  return 0;
}

// Word i is bytes 4i .. 4i + 3, least significant first: on a little-endian
// machine the words' own bytes.
void BigNumToBytes(const BigNum& x, unsigned char out[128]) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, x.w, 4 * kBigNumWords);
  } else {
    for (int i = 0; i < kBigNumWords; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(x.w[i] >> (8 * j));
  }
}

BigNum BigNumFromBytes(const unsigned char in[128]) {
  BigNum x{};
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(x.w, in, 4 * kBigNumWords);
  } else {
    for (int i = 0; i < kBigNumWords; ++i)
      for (int j = 0; j < 4; ++j) x.w[i] |= static_cast<std::uint32_t>(in[4 * i + j]) << (8 * j);
  }
  return x;
}

namespace {

// IR's 2t bytes for a message of `bits` bits into mr, or false for sizes the
// encoding cannot hold.
bool EncodeInto(int bits, const unsigned char* message, const Layout& l, unsigned char* mr) {
  if (bits < 1) return false;
  const int z = (bits + 7) / 8;
  const int r = 8 * z - bits + 1;
  if (z > l.t || z > kMaxMessageBytes) return false;

  unsigned char padded[kMaxMessageBytes];
  std::memcpy(padded, message, z);
  padded[z - 1] &= static_cast<unsigned char>(0xFF >> (r - 1));

  // The pairs (byte, its shadow) of the message repeated: the first z
  // pairs, then copies of what is there, each a whole number of periods
  // long, until t pairs are filled.
  for (int i = 0; i < z; ++i) {
    mr[2 * i] = padded[i];
    mr[2 * i + 1] = Shadow(padded[i]);
  }
  for (int done = z; done < l.t;) {
    const int more = done < l.t - done ? done : l.t - done;
    std::memcpy(mr + 2 * done, mr, 2 * static_cast<std::size_t>(more));
    done += more;
  }
  mr[2 * z - 1] ^= static_cast<unsigned char>(r);

  const int last = 2 * l.t - 1;
  if (l.k != 0) {
    mr[l.p] = static_cast<unsigned char>((mr[l.p] & ((1 << l.k) - 1)) | (1 << (l.k - 1)));
    if (l.p + 1 < 2 * l.t) mr[last] = 0;
  } else {
    mr[l.p - 1] |= 0x80;
    if (l.p < 2 * l.t) mr[last] = 0;
  }
  mr[0] = static_cast<unsigned char>(mr[0] << 4 | 6);
  return true;
}

// Room for IR: on the stack for the sizes keys have, on the heap for the
// largest key sizes the encoding accepts.
class IrBytes {
 public:
  explicit IrBytes(int size) {
    if (size > kOnStack) heap_.resize(static_cast<std::size_t>(size));
  }
  unsigned char* data() { return heap_.empty() ? stack_ : heap_.data(); }

 private:
  static constexpr int kOnStack = 256;
  unsigned char stack_[kOnStack];
  std::vector<unsigned char> heap_;
};

}  // namespace

std::vector<unsigned char> EncodeMessage(int bits, const unsigned char* message, int ks) {
  Layout l;
  if (!LayoutFor(ks, &l)) return {};
  std::vector<unsigned char> mr(2 * static_cast<std::size_t>(l.t));
  if (!EncodeInto(bits, message, l, mr.data())) return {};
  return mr;
}

int RecoverMessage(const unsigned char* ir, int ks, int* bitLength, unsigned char message[64]) {
  *bitLength = 0;
  std::memset(message, 0, kMaxMessageBytes);
  Layout l;
  if (!LayoutFor(ks, &l)) return kRecoverBadKeySize;
  const int size = 2 * l.t;
  if (l.k == 0 && !(ir[l.p - 1] & 0x80)) return kRecoverTopBit;
  if ((ir[0] & 0x0F) != 6) return kRecoverBadNibble;

  IrBytes mrBytes(size);
  unsigned char* mr = mrBytes.data();
  std::memcpy(mr, ir, size);
  mr[0] = static_cast<unsigned char>((ShadowInv(ir[1]) & 0xF0) | (ir[0] >> 4));
  if (l.k != 0) {
    mr[l.p] &= static_cast<unsigned char>(0xFF >> (8 - l.k));
    if (l.p + 1 < size) mr[size - 1] = 0;
  } else if (l.p < size) {
    mr[size - 1] = 0;
  }

  int z = 0, r = 0;
  for (int i = 1; i <= l.t; ++i) {
    const int a = Shadow(mr[2 * i - 2]) & 0x0F;
    const int b = mr[2 * i - 1] & 0x0F;
    if (a != b) {
      z = i;
      r = a ^ b;
      break;
    }
  }
  if (z == 0 || r > 8 || z > kMaxMessageBytes) return kRecoverNoPadding;

  unsigned char m[kMaxMessageBytes];
  for (int j = 0; j < z; ++j) m[j] = mr[2 * j];
  if (m[z - 1] & ~(0xFF >> (r - 1)) & 0xFF) return kRecoverBadPadding;

  const int bits = 8 * z - r + 1;
  // mr is not needed any more: the re-encoding goes in its place.
  if (!EncodeInto(bits, m, l, mr) || std::memcmp(mr, ir, size) != 0) return kRecoverMismatch;

  *bitLength = bits;
  std::memcpy(message, m, z);
  return 0;
}

int PublicOperation(const BigNum& modulus, const BigNum& signature, int* bitLength,
                    unsigned char message[64]) {
  *bitLength = 0;
  std::memset(message, 0, kMaxMessageBytes);
  // A genuine key is a 1024-bit modulus; anything else comes from a damaged
  // or forged block and fails before any arithmetic.
  if (modulus.w[kBigNumWords - 1] < 0x80000000u) return kPublicBadModulus;
  if (Compare(kBigNumWords, signature.w, kBigNumWords, modulus.w) >= 0) return kPublicSignatureTooBig;

  BigNum j;
  MulMod(kBigNumWords, modulus.w, signature.w, signature.w, j.w);
  BigNum ir = j;
  switch (j.w[0] & 7) {
    case 6:
      break;
    case 3:
      ShiftLeft1(kBigNumWords, ir.w);
      break;
    case 7:
      Subtract(kBigNumWords, modulus.w, j.w, ir.w);
      break;
    case 2:
      Subtract(kBigNumWords, modulus.w, j.w, ir.w);
      ShiftLeft1(kBigNumWords, ir.w);
      break;
    default:
      return kPublicBadClass;
  }
  unsigned char bytes[128];
  BigNumToBytes(ir, bytes);
  return RecoverMessage(bytes, kKeySizeBits, bitLength, message);
}

}  // namespace qlx
