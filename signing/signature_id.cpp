#include "signing/signature_id.h"

#include <cstring>

#include "crypto/md5.h"

namespace qlx {
namespace {

// 32 symbols: the digits, then the capital letters without I, O, V and W,
// which are too easily misread.
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKLMNPQRSTUXYZ";

void PutLE32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// 13 symbols of a 64-bit value, 5 bits each from the least significant end;
// the last has only bits 60 to 63, with bit 63 repeated as its fifth bit (an
// arithmetic shift of the value taken as signed). Hyphens after symbols 3
// and 7.
char* PutHalf(char* out, std::uint64_t x) {
  const auto sx = static_cast<std::int64_t>(x);
  for (int k = 0; k < 13; ++k) {
    const std::int64_t shifted = sx >> (5 * k);  // arithmetic since C++20
    *out++ = kAlphabet[static_cast<std::uint64_t>(shifted) & 31u];
    if (k == 3 || k == 7) *out++ = '-';
  }
  return out;
}

}  // namespace

void MakeSignatureId(const BigNum& key, std::int32_t from, std::int32_t to, char out[kSignatureIdLength + 1]) {
  unsigned char bytes[136];
  for (int i = 0; i < kBigNumWords; ++i) PutLE32(bytes + 4 * i, key.w[i]);
  PutLE32(bytes + 128, static_cast<std::uint32_t>(from));
  PutLE32(bytes + 132, static_cast<std::uint32_t>(to));
  // One check asks for the same ID several times (the trust test, the
  // report, qlcheck's JSON), and the files of a tree are mostly signed by
  // one key: the last ID made on this thread is kept with all it was made of.
  thread_local unsigned char lastBytes[sizeof bytes];
  thread_local char lastId[kSignatureIdLength + 1] = "";
  if (lastId[0] != '\0' && std::memcmp(bytes, lastBytes, sizeof bytes) == 0) {
    std::memcpy(out, lastId, sizeof lastId);
    return;
  }
  unsigned char digest[16];
  Md5Digest(bytes, sizeof bytes, digest);
  std::uint64_t x = 0, y = 0;
  for (int i = 7; i >= 0; --i) {
    x = (x << 8) | digest[i];
    y = (y << 8) | digest[8 + i];
  }
  char* p = PutHalf(out, x);
  *p++ = '-';
  *p++ = '-';
  p = PutHalf(p, y);
  *p = '\0';
  std::memcpy(lastBytes, bytes, sizeof bytes);
  std::memcpy(lastId, out, sizeof lastId);
}

std::string SignatureIdOf(const BigNum& key, std::int32_t from, std::int32_t to) {
  char id[kSignatureIdLength + 1];
  MakeSignatureId(key, from, to, id);
  return id;
}

}  // namespace qlx
