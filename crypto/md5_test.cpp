#include "crypto/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qlx {
namespace {

std::string Hex(const unsigned char* d, int n) {
  std::string s;
  char buf[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", d[i]);
    s += buf;
  }
  return s;
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321Suite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    unsigned char d[16];
    Md5Digest(c.input, std::string(c.input).size(), d);
    EXPECT_EQ(Hex(d, 16), c.digest) << '"' << c.input << '"';
  }
}

// Feeding the data in uneven pieces (across the 64-byte block and the
// 56-byte padding boundaries) gives the one-shot digest; the context can be
// used again after Init.
TEST(Md5, PiecewiseUpdatesAndReuse) {
  std::string data(1000000, 'a');
  Md5 md5;
  std::size_t pos = 0, step = 1;
  while (pos < data.size()) {
    std::size_t n = std::min(step, data.size() - pos);
    md5.Update(data.data() + pos, n);
    pos += n;
    step = step % 131 + 7;
  }
  unsigned char d[16];
  md5.Final(d);
  EXPECT_EQ(Hex(d, 16), "7707d6ae4e027c70eea2a935c2296f21");

  // Lengths where the padding just fits in the last block or needs one
  // more; the digests are md5sum's of as many 'x'.
  const struct {
    std::size_t len;
    const char* digest;
  } lengths[] = {
      {55, "04364420e25c512fd958a70738aa8f72"},  {56, "668a72d5ba17f08e62dabcafad6db14b"},
      {57, "693037871c4a9d3d8685018905cb530a"},  {63, "7dc2ca208106a2f703567bdff99d8981"},
      {64, "c1bb4f81d892b2d57947682aeb252456"},  {65, "1bc932052302d074bdec39795fe00cf6"},
      {119, "ab347a5f68c8a443cfcddc633f12c24f"}, {120, "fb98667f98096de92620b64f46e1c5b5"},
  };
  for (const auto& c : lengths) {
    const std::size_t len = c.len;
    std::string s(len, 'x');
    unsigned char whole[16], parts[16];
    Md5Digest(s.data(), s.size(), whole);
    EXPECT_EQ(Hex(whole, 16), c.digest) << len;
    md5.Init();
    md5.Update(s.data(), len / 2);
    md5.Update(s.data() + len / 2, len - len / 2);
    md5.Final(parts);
    EXPECT_EQ(Hex(whole, 16), Hex(parts, 16)) << len;
  }
}

// Whole blocks given as such, with nothing buffered before them or after a
// piece that leaves part of a block buffered, hash as the same bytes given
// to Update.
TEST(Md5, WholeBlocksWithAndWithoutABufferedPart) {
  std::string data(300, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + 11);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  unsigned char whole[16];
  Md5Digest(bytes, data.size(), whole);
  for (std::size_t before : {0u, 5u, 64u, 127u}) {
    Md5 md5;
    md5.Update(bytes, before);
    md5.UpdateBlocks(bytes + before, 2);
    md5.Update(bytes + before + 128, data.size() - before - 128);
    unsigned char d[16];
    md5.Final(d);
    EXPECT_EQ(Hex(d, 16), Hex(whole, 16)) << before;
  }
}

}  // namespace
}  // namespace qlx
