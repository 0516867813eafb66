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

  for (std::size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u}) {
    std::string s(len, 'x');
    unsigned char whole[16], parts[16];
    Md5Digest(s.data(), s.size(), whole);
    md5.Init();
    md5.Update(s.data(), len / 2);
    md5.Update(s.data() + len / 2, len - len / 2);
    md5.Final(parts);
    EXPECT_EQ(Hex(whole, 16), Hex(parts, 16)) << len;
  }
}

}  // namespace
}  // namespace qlx
