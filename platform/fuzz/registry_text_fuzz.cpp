// libFuzzer target for the reader of the registry's root files. Build with clang:
//   cmake -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DQLX_FUZZ=ON -DQLX_BUILD_TESTS=OFF -DQLX_COMPONENTS="platform"
//   ninja -C build-fuzz registry_text_fuzz
//   build-fuzz/bin/registry_text_fuzz -max_len=4096 CORPUS_DIR platform/fuzz/registry_seeds
//
// What must hold: no crash; a text that reads is written back in a form that
// reads again and is written back byte for byte the same (read, write, read
// is stable), so a change made by one program never alters what another
// stored. The seeds in registry_seeds/ are read by platform_registry_test
// with the same oracle; an input that once broke it is to be kept there too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string once, why;
  if (!qlx::platform::detail::ParseRegistryText(text, &once, &why)) return 0;
  std::string twice;
  if (!qlx::platform::detail::ParseRegistryText(once, &twice, &why)) {
    std::fprintf(stderr, "registry_text_fuzz: written text does not read back: %s\n", why.c_str());
    std::abort();
  }
  if (twice != once) {
    std::fprintf(stderr, "registry_text_fuzz: read-write-read changed the text\n");
    std::abort();
  }
  return 0;
}
