// Test helper: saves a large Trusted List over and over until it is killed.
// Generation g holds `items` signatures whose names all say "generation g", so
// that a reader can tell which save a file comes from and that it is whole.
//
//   trust_save_loop PATH ITEMS FIRST_GENERATION [SAVES]
//
// SAVES (default: no limit) bounds the number of saves, for timing a cycle.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "trust/trusted_list.h"

namespace {

qlx::TrustItem GenerationItem(long generation, long index) {
  qlx::TrustItem item;
  item.name = "generation " + std::to_string(generation) + " item " + std::to_string(index);
  for (int w = 0; w < qlx::kBigNumWords; ++w) {
    item.modulus.w[w] = static_cast<std::uint32_t>(index * 0x9E3779B1u + static_cast<unsigned>(w));
  }
  item.modulus.w[31] |= 0x80000000u;
  item.validFrom = 946684800;
  item.validTo = 2082672000;
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PATH ITEMS FIRST_GENERATION [SAVES]\n", argv[0]);
    return 64;
  }
  const std::string path = argv[1];
  const long items = std::atol(argv[2]);
  const long first = std::atol(argv[3]);
  const long saves = argc > 4 ? std::atol(argv[4]) : -1;
  for (long g = first; saves < 0 || g < first + saves; ++g) {
    qlx::TrustedList list;
    // Every item of the previous generation is replaced (same IDs, new names).
    // The code is checked and written as the verifier does; after a kill
    // between the rename and the code's write the load warns (on stderr).
    list.Load(path);
    for (long i = 0; i < items; ++i) {
      if (!list.Add(GenerationItem(g, i))) return 1;
    }
    if (!list.Save()) return 2;
  }
  return 0;
}
