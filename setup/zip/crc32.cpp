#include "setup/zip/crc32.h"

#include <cstring>

#include "platform/byte_order.h"

namespace qlx {
namespace {

// Table 0 is the classic byte-at-a-time table; tables 1..7 let the loop
// consume eight bytes per step, which keeps the check from dominating the
// time of an extraction. All of them are derived from table 0 on first use.
struct Crc32Tables {
  std::uint32_t t[8][256];
  Crc32Tables() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = t[0][n];
      for (int k = 1; k < 8; ++k) {
        c = t[0][c & 0xFF] ^ (c >> 8);
        t[k][n] = c;
      }
    }
  }
};

const Crc32Tables& Tables() {
  static const Crc32Tables tables;
  return tables;
}


}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count) {
  const Crc32Tables& tb = Tables();
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint32_t c = ~crc;
  while (count >= 8) {
    std::uint32_t lo = LoadLE32(p) ^ c;
    std::uint32_t hi = LoadLE32(p + 4);
    c = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^
        tb.t[4][lo >> 24] ^ tb.t[3][hi & 0xFF] ^ tb.t[2][(hi >> 8) & 0xFF] ^
        tb.t[1][(hi >> 16) & 0xFF] ^ tb.t[0][hi >> 24];
    p += 8;
    count -= 8;
  }
  while (count--) c = tb.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace qlx
