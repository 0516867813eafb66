// CRC-32 of ISO 3309 and the ZIP format (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlx {

// Continues `crc` over `count` bytes. The register is inverted on entry and
// on exit, so starting from 0 and feeding a file's bytes in any number of
// calls gives that file's CRC-32.
std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count);

}  // namespace qlx
