// Words of a stated byte order read from and written to bytes at any
// alignment. The memcpy compiles to one load or store; the swap only runs on
// a machine of the other order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qlx {

namespace byte_order_detail {

constexpr std::uint16_t Swap(std::uint16_t v) { return static_cast<std::uint16_t>(v << 8 | v >> 8); }
constexpr std::uint32_t Swap(std::uint32_t v) {
  return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}
constexpr std::uint64_t Swap(std::uint64_t v) {
  return static_cast<std::uint64_t>(Swap(static_cast<std::uint32_t>(v))) << 32 |
         Swap(static_cast<std::uint32_t>(v >> 32));
}

template <typename T, std::endian order>
inline T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native != order) v = Swap(v);
  return v;
}

template <typename T, std::endian order>
inline void Store(unsigned char* p, T v) {
  if constexpr (std::endian::native != order) v = Swap(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace byte_order_detail

inline std::uint16_t LoadLE16(const unsigned char* p) {
  return byte_order_detail::Load<std::uint16_t, std::endian::little>(p);
}
inline std::uint32_t LoadLE32(const unsigned char* p) {
  return byte_order_detail::Load<std::uint32_t, std::endian::little>(p);
}
inline std::uint64_t LoadLE64(const unsigned char* p) {
  return byte_order_detail::Load<std::uint64_t, std::endian::little>(p);
}
inline std::uint32_t LoadBE32(const unsigned char* p) {
  return byte_order_detail::Load<std::uint32_t, std::endian::big>(p);
}

inline void StoreLE32(unsigned char* p, std::uint32_t v) {
  byte_order_detail::Store<std::uint32_t, std::endian::little>(p, v);
}
inline void StoreBE32(unsigned char* p, std::uint32_t v) {
  byte_order_detail::Store<std::uint32_t, std::endian::big>(p, v);
}

}  // namespace qlx
