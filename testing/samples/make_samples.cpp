// make_samples FOLDER: writes the bundled sample signed files, signed with
// the test signer's first fixed key. Test-only (it holds a private key); the
// files it wrote are committed under samples/ and sample_verify_test checks
// that they still come out the same.
#include <cstdio>
#include <fstream>
#include <string>

#include "testing/samples/samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples FOLDER\n");
    return 2;
  }
  for (const auto& [name, bytes] : qlx::testing::SampleFiles()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
