// Test helper: saves a large Trusted List over and over until it is killed.
// Generation g holds `items` signatures whose names all say "generation g", so
// that a reader can tell which save a file comes from and that it is whole.
//
//   trust_save_loop PATH ITEMS FIRST_GENERATION [SAVES]
//
// SAVES (default: no limit) bounds the number of saves, for timing a cycle.
//
//   trust_save_loop --edit PATH ADD REMOVE merge|plain
//
// Loads the list, adds item ADD, removes item REMOVE, creates PATH.ready-ADD,
// waits until PATH.go exists and then saves (SaveMerging or Save), so that
// two such processes save one list at the same moment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "trust/trusted_list.h"

namespace {

// Item `index` of generation g: the same signature in every generation.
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

int Edit(const std::string& path, long add, long remove, bool merge) {
  qlx::TrustedList list;
  list.Load(path);
  if (!list.Add(GenerationItem(0, add)) || !list.Remove(GenerationItem(0, remove))) return 1;
  std::ofstream(path + ".ready-" + std::to_string(add)).put('1');
  while (::access((path + ".go").c_str(), F_OK) != 0) ::usleep(200);
  return (merge ? list.SaveMerging() : list.Save()) ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--edit") == 0)
    return Edit(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::strcmp(argv[5], "merge") == 0);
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
