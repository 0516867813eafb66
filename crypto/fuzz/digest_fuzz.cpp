// libFuzzer target: DigestFile in both modes and DigestText against the
// byte-by-byte digests of digest_oracle.h. Build with clang:
//   CC=clang CXX=clang++ cmake -B build-fuzz -G Ninja -DQLX_FUZZ=ON -DQLX_BUILD_TESTS=OFF \
//         -DQLX_COMPONENTS="crypto"
//   ninja -C build-fuzz digest_fuzz digest_portable_fuzz
//   nice build-fuzz/bin/digest_fuzz -max_len=300000 -len_control=0 CORPUS_DIR
// (digest_portable_fuzz: the same with the folding's portable code.)
//
// The input's first four bytes choose the run: byte 0 bit 0 text mode, byte 1
// the report at which the user aborts (0 never), bytes 2 and 3 how far the
// limit lies from the data's length (byte 2 bit 7: below it). The rest is the
// file. What must hold: the same result, the same progress reports and, for
// a count, the same digest as the byte-by-byte digest; DigestText of the
// data up to its first NUL is the MD5 of its canonical text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/fuzz/digest_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int flags = data[0] & 1 ? qlx::kDigestTextMode : 0;
  const int abortAt = data[1];
  const std::int64_t offset = (data[2] & 0x7F) << 8 | data[3];
  const std::string file(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::int64_t length = static_cast<std::int64_t>(file.size());
  std::int64_t limit = data[2] & 0x80 ? length - offset : length + offset;
  if (limit < 1) limit = 1;  // its caller never asks for less

  std::FILE* f = std::tmpfile();
  if (!f) std::abort();
  if (std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fflush(f) != 0) std::abort();
  std::rewind(f);
  std::string difference = qlx::oracle::Compare(f, limit, flags, abortAt);
  if (difference.empty()) {
    difference = qlx::oracle::CompareMemory(f, file, limit, flags, abortAt);
    if (!difference.empty()) difference = "in memory: " + difference;
  }
  std::fclose(f);
  if (!difference.empty()) {
    std::fprintf(stderr, "digest_fuzz: %s (flags %d, limit %lld, abort at %d, %zu bytes)\n", difference.c_str(),
                 flags, static_cast<long long>(limit), abortAt, file.size());
    std::abort();
  }

  unsigned char text[16], expect[16];
  qlx::DigestText(file.c_str(), text);
  const std::string canonical = qlx::oracle::Canonical(file.substr(0, std::strlen(file.c_str())));
  qlx::Md5Digest(canonical.data(), canonical.size(), expect);
  if (std::memcmp(text, expect, 16) != 0) {
    std::fprintf(stderr, "digest_fuzz: DigestText differs\n");
    std::abort();
  }
  return 0;
}
