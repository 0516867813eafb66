#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qlx {
namespace {

// The same eight bytes read in each order, at every alignment, and written
// back by the stores.
TEST(ByteOrder, LoadsAndStoresAtAnyAlignment) {
  const unsigned char word[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (int shift = 0; shift < 8; ++shift) {
    unsigned char buf[16] = {};
    unsigned char* p = buf + shift;
    std::memcpy(p, word, sizeof word);
    EXPECT_EQ(LoadLE16(p), 0x2301u) << shift;
    EXPECT_EQ(LoadLE32(p), 0x67452301u) << shift;
    EXPECT_EQ(LoadLE64(p), 0xEFCDAB8967452301ull) << shift;
    EXPECT_EQ(LoadBE32(p), 0x01234567u) << shift;

    unsigned char out[16] = {};
    StoreLE32(out + shift, 0x67452301u);
    StoreBE32(out + shift + 4, 0x89ABCDEFu);
    EXPECT_EQ(std::memcmp(out + shift, word, sizeof word), 0) << shift;
    EXPECT_EQ(out[shift + 8], 0) << shift;  // nothing beyond the word
  }
  const unsigned char top[4] = {0xFF, 0x00, 0x00, 0x80};
  EXPECT_EQ(LoadLE32(top), 0x800000FFu);
  EXPECT_EQ(LoadBE32(top), 0xFF000080u);
}

}  // namespace
}  // namespace qlx
