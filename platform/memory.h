// Byte searches the C library has on one system and not on another.
#pragma once

#include <cstddef>
#include <string.h>  // memrchr (glibc)

namespace qlx::platform {

// The last byte `c` in p[0, n); null when there is none.
inline const void* FindLastByte(const void* p, int c, std::size_t n) {
#if defined(__GLIBC__)
  return ::memrchr(p, c, n);
#else
  const auto* bytes = static_cast<const unsigned char*>(p);
  const auto want = static_cast<unsigned char>(c);
  while (n > 0) {
    if (bytes[--n] == want) return bytes + n;
  }
  return nullptr;
#endif
}

}  // namespace qlx::platform
