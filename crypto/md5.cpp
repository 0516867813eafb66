#include "crypto/md5.h"

#include <cstring>

#include "platform/byte_order.h"

namespace qlx {
namespace {

inline std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }


}  // namespace

void Md5::Init() {
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
  bitCount_ = 0;
}

// The four rounds of RFC 1321, written out so that the compiler keeps the
// chaining words in registers. Each message word is loaded where a step uses
// it (no copy of the block); the addition of word and constant does not
// depend on the previous step, so it overlaps with that step.
#define QLX_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define QLX_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define QLX_MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);       \
  (a) = Rotl((a), (s)) + (b)
// G's two terms share no bit, so they may be added one at a time; the term
// without b, the word just computed, is then added before b is ready.
#define QLX_MD5_STEP_G(a, b, c, d, x, t, s) \
  (a) += ((c) & ~(d)) + (x) + (t);          \
  (a) += (b) & (d);                         \
  (a) = Rotl((a), (s)) + (b)
// H: the xor b ^ c ^ d of one step, xored with its d, is b ^ c, the c ^ d
// of the next step. So h carries the xor from step to step: each step xors
// out the word it is about to overwrite (the previous step's d, ready
// early) and xors in b, with no copy of a word.
#define QLX_MD5_STEP_H(h, a, b, c, d, x, t, s) \
  (h) = ((h) ^ (a)) ^ (b);                     \
  (a) += (h) + (x) + (t);                      \
  (a) = Rotl((a), (s)) + (b)

void Md5::Transform(const unsigned char* blocks, std::size_t count) {
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (; count; --count, blocks += 64) {
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    QLX_MD5_STEP(QLX_MD5_F, a, b, c, d, LoadLE32(blocks + 4 * 0), 0xd76aa478u, 7);
    QLX_MD5_STEP(QLX_MD5_F, d, a, b, c, LoadLE32(blocks + 4 * 1), 0xe8c7b756u, 12);
    QLX_MD5_STEP(QLX_MD5_F, c, d, a, b, LoadLE32(blocks + 4 * 2), 0x242070dbu, 17);
    QLX_MD5_STEP(QLX_MD5_F, b, c, d, a, LoadLE32(blocks + 4 * 3), 0xc1bdceeeu, 22);
    QLX_MD5_STEP(QLX_MD5_F, a, b, c, d, LoadLE32(blocks + 4 * 4), 0xf57c0fafu, 7);
    QLX_MD5_STEP(QLX_MD5_F, d, a, b, c, LoadLE32(blocks + 4 * 5), 0x4787c62au, 12);
    QLX_MD5_STEP(QLX_MD5_F, c, d, a, b, LoadLE32(blocks + 4 * 6), 0xa8304613u, 17);
    QLX_MD5_STEP(QLX_MD5_F, b, c, d, a, LoadLE32(blocks + 4 * 7), 0xfd469501u, 22);
    QLX_MD5_STEP(QLX_MD5_F, a, b, c, d, LoadLE32(blocks + 4 * 8), 0x698098d8u, 7);
    QLX_MD5_STEP(QLX_MD5_F, d, a, b, c, LoadLE32(blocks + 4 * 9), 0x8b44f7afu, 12);
    QLX_MD5_STEP(QLX_MD5_F, c, d, a, b, LoadLE32(blocks + 4 * 10), 0xffff5bb1u, 17);
    QLX_MD5_STEP(QLX_MD5_F, b, c, d, a, LoadLE32(blocks + 4 * 11), 0x895cd7beu, 22);
    QLX_MD5_STEP(QLX_MD5_F, a, b, c, d, LoadLE32(blocks + 4 * 12), 0x6b901122u, 7);
    QLX_MD5_STEP(QLX_MD5_F, d, a, b, c, LoadLE32(blocks + 4 * 13), 0xfd987193u, 12);
    QLX_MD5_STEP(QLX_MD5_F, c, d, a, b, LoadLE32(blocks + 4 * 14), 0xa679438eu, 17);
    QLX_MD5_STEP(QLX_MD5_F, b, c, d, a, LoadLE32(blocks + 4 * 15), 0x49b40821u, 22);

    QLX_MD5_STEP_G(a, b, c, d, LoadLE32(blocks + 4 * 1), 0xf61e2562u, 5);
    QLX_MD5_STEP_G(d, a, b, c, LoadLE32(blocks + 4 * 6), 0xc040b340u, 9);
    QLX_MD5_STEP_G(c, d, a, b, LoadLE32(blocks + 4 * 11), 0x265e5a51u, 14);
    QLX_MD5_STEP_G(b, c, d, a, LoadLE32(blocks + 4 * 0), 0xe9b6c7aau, 20);
    QLX_MD5_STEP_G(a, b, c, d, LoadLE32(blocks + 4 * 5), 0xd62f105du, 5);
    QLX_MD5_STEP_G(d, a, b, c, LoadLE32(blocks + 4 * 10), 0x02441453u, 9);
    QLX_MD5_STEP_G(c, d, a, b, LoadLE32(blocks + 4 * 15), 0xd8a1e681u, 14);
    QLX_MD5_STEP_G(b, c, d, a, LoadLE32(blocks + 4 * 4), 0xe7d3fbc8u, 20);
    QLX_MD5_STEP_G(a, b, c, d, LoadLE32(blocks + 4 * 9), 0x21e1cde6u, 5);
    QLX_MD5_STEP_G(d, a, b, c, LoadLE32(blocks + 4 * 14), 0xc33707d6u, 9);
    QLX_MD5_STEP_G(c, d, a, b, LoadLE32(blocks + 4 * 3), 0xf4d50d87u, 14);
    QLX_MD5_STEP_G(b, c, d, a, LoadLE32(blocks + 4 * 8), 0x455a14edu, 20);
    QLX_MD5_STEP_G(a, b, c, d, LoadLE32(blocks + 4 * 13), 0xa9e3e905u, 5);
    QLX_MD5_STEP_G(d, a, b, c, LoadLE32(blocks + 4 * 2), 0xfcefa3f8u, 9);
    QLX_MD5_STEP_G(c, d, a, b, LoadLE32(blocks + 4 * 7), 0x676f02d9u, 14);
    QLX_MD5_STEP_G(b, c, d, a, LoadLE32(blocks + 4 * 12), 0x8d2a4c8au, 20);

    std::uint32_t h = c ^ d ^ a;  // xored with a again by the first step
    QLX_MD5_STEP_H(h, a, b, c, d, LoadLE32(blocks + 4 * 5), 0xfffa3942u, 4);
    QLX_MD5_STEP_H(h, d, a, b, c, LoadLE32(blocks + 4 * 8), 0x8771f681u, 11);
    QLX_MD5_STEP_H(h, c, d, a, b, LoadLE32(blocks + 4 * 11), 0x6d9d6122u, 16);
    QLX_MD5_STEP_H(h, b, c, d, a, LoadLE32(blocks + 4 * 14), 0xfde5380cu, 23);
    QLX_MD5_STEP_H(h, a, b, c, d, LoadLE32(blocks + 4 * 1), 0xa4beea44u, 4);
    QLX_MD5_STEP_H(h, d, a, b, c, LoadLE32(blocks + 4 * 4), 0x4bdecfa9u, 11);
    QLX_MD5_STEP_H(h, c, d, a, b, LoadLE32(blocks + 4 * 7), 0xf6bb4b60u, 16);
    QLX_MD5_STEP_H(h, b, c, d, a, LoadLE32(blocks + 4 * 10), 0xbebfbc70u, 23);
    QLX_MD5_STEP_H(h, a, b, c, d, LoadLE32(blocks + 4 * 13), 0x289b7ec6u, 4);
    QLX_MD5_STEP_H(h, d, a, b, c, LoadLE32(blocks + 4 * 0), 0xeaa127fau, 11);
    QLX_MD5_STEP_H(h, c, d, a, b, LoadLE32(blocks + 4 * 3), 0xd4ef3085u, 16);
    QLX_MD5_STEP_H(h, b, c, d, a, LoadLE32(blocks + 4 * 6), 0x04881d05u, 23);
    QLX_MD5_STEP_H(h, a, b, c, d, LoadLE32(blocks + 4 * 9), 0xd9d4d039u, 4);
    QLX_MD5_STEP_H(h, d, a, b, c, LoadLE32(blocks + 4 * 12), 0xe6db99e5u, 11);
    QLX_MD5_STEP_H(h, c, d, a, b, LoadLE32(blocks + 4 * 15), 0x1fa27cf8u, 16);
    QLX_MD5_STEP_H(h, b, c, d, a, LoadLE32(blocks + 4 * 2), 0xc4ac5665u, 23);

    QLX_MD5_STEP(QLX_MD5_I, a, b, c, d, LoadLE32(blocks + 4 * 0), 0xf4292244u, 6);
    QLX_MD5_STEP(QLX_MD5_I, d, a, b, c, LoadLE32(blocks + 4 * 7), 0x432aff97u, 10);
    QLX_MD5_STEP(QLX_MD5_I, c, d, a, b, LoadLE32(blocks + 4 * 14), 0xab9423a7u, 15);
    QLX_MD5_STEP(QLX_MD5_I, b, c, d, a, LoadLE32(blocks + 4 * 5), 0xfc93a039u, 21);
    QLX_MD5_STEP(QLX_MD5_I, a, b, c, d, LoadLE32(blocks + 4 * 12), 0x655b59c3u, 6);
    QLX_MD5_STEP(QLX_MD5_I, d, a, b, c, LoadLE32(blocks + 4 * 3), 0x8f0ccc92u, 10);
    QLX_MD5_STEP(QLX_MD5_I, c, d, a, b, LoadLE32(blocks + 4 * 10), 0xffeff47du, 15);
    QLX_MD5_STEP(QLX_MD5_I, b, c, d, a, LoadLE32(blocks + 4 * 1), 0x85845dd1u, 21);
    QLX_MD5_STEP(QLX_MD5_I, a, b, c, d, LoadLE32(blocks + 4 * 8), 0x6fa87e4fu, 6);
    QLX_MD5_STEP(QLX_MD5_I, d, a, b, c, LoadLE32(blocks + 4 * 15), 0xfe2ce6e0u, 10);
    QLX_MD5_STEP(QLX_MD5_I, c, d, a, b, LoadLE32(blocks + 4 * 6), 0xa3014314u, 15);
    QLX_MD5_STEP(QLX_MD5_I, b, c, d, a, LoadLE32(blocks + 4 * 13), 0x4e0811a1u, 21);
    QLX_MD5_STEP(QLX_MD5_I, a, b, c, d, LoadLE32(blocks + 4 * 4), 0xf7537e82u, 6);
    QLX_MD5_STEP(QLX_MD5_I, d, a, b, c, LoadLE32(blocks + 4 * 11), 0xbd3af235u, 10);
    QLX_MD5_STEP(QLX_MD5_I, c, d, a, b, LoadLE32(blocks + 4 * 2), 0x2ad7d2bbu, 15);
    QLX_MD5_STEP(QLX_MD5_I, b, c, d, a, LoadLE32(blocks + 4 * 9), 0xeb86d391u, 21);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state_[0] = a;
  state_[1] = b;
  state_[2] = c;
  state_[3] = d;
}

#undef QLX_MD5_F
#undef QLX_MD5_STEP_G
#undef QLX_MD5_STEP_H
#undef QLX_MD5_I
#undef QLX_MD5_STEP

void Md5::Update(const void* data, std::size_t length) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  std::size_t used = static_cast<std::size_t>((bitCount_ >> 3) & 63);
  bitCount_ += static_cast<std::uint64_t>(length) << 3;
  if (used) {
    std::size_t room = 64 - used;
    if (length < room) {
      std::memcpy(buffer_ + used, in, length);
      return;
    }
    std::memcpy(buffer_ + used, in, room);
    Transform(buffer_, 1);
    in += room;
    length -= room;
  }
  const std::size_t whole = length / 64;
  if (whole) Transform(in, whole);
  in += whole * 64;
  length -= whole * 64;
  if (length) std::memcpy(buffer_, in, length);
}

// Pads in the buffer itself: one or two more blocks, without a pass through
// Update for the padding and another for the length.
void Md5::Final(unsigned char digest[16]) {
  const std::uint64_t bits = bitCount_;
  std::size_t used = static_cast<std::size_t>((bits >> 3) & 63);
  buffer_[used++] = 0x80;
  if (used > 56) {
    std::memset(buffer_ + used, 0, 64 - used);
    Transform(buffer_, 1);
    used = 0;
  }
  std::memset(buffer_ + used, 0, 56 - used);
  for (int i = 0; i < 8; ++i) buffer_[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
  Transform(buffer_, 1);
  for (int i = 0; i < 4; ++i) StoreLE32(digest + 4 * i, state_[i]);
}

void Md5Digest(const void* data, std::size_t length, unsigned char digest[16]) {
  Md5 md5;
  md5.Update(data, length);
  md5.Final(digest);
}

}  // namespace qlx
