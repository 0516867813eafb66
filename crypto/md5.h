// MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qlx {

class Md5 {
 public:
  Md5() { Init(); }
  void Init();
  void Update(const void* data, std::size_t length);
  void Update(std::span<const unsigned char> bytes) { Update(bytes.data(), bytes.size()); }
  // Update with `count` whole 64-byte blocks; straight to the block function
  // when no partial block is buffered, as for a caller that hashes one
  // block at a time.
  void UpdateBlocks(const unsigned char* blocks, std::size_t count) {
    if (bitCount_ & 511) {
      Update(blocks, count * 64);
      return;
    }
    bitCount_ += static_cast<std::uint64_t>(count) << 9;
    Transform(blocks, count);
  }
  // Writes the 16-byte digest; the context must be initialised again before
  // further use.
  void Final(unsigned char digest[16]);

 private:
  // Absorbs `count` consecutive 64-byte blocks.
  void Transform(const unsigned char* blocks, std::size_t count);

  std::uint32_t state_[4];
  std::uint64_t bitCount_;
  unsigned char buffer_[64];
};

// MD5 of one byte string.
void Md5Digest(const void* data, std::size_t length, unsigned char digest[16]);

}  // namespace qlx
