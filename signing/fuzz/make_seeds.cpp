// Makes the seed corpora of the fuzz programs from a folder of signed files
// (the reference folder): the files themselves for the block reader, their
// extracted certificate data for the certificate and signer information
// readers.
//   qlx_fuzz_seeds REFERENCE_DIR OUT_DIR
// writes OUT_DIR/signed_file, OUT_DIR/certificate, OUT_DIR/signer_info.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "signing/signed_file.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qlx_fuzz_seeds REFERENCE_DIR OUT_DIR\n";
    return 2;
  }
  const fs::path ref = argv[1], out = argv[2];
  for (const char* sub : {"signed_file", "certificate", "signer_info"}) fs::create_directories(out / sub);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(ref)) {
    if (!entry.is_regular_file()) continue;
    const fs::path p = entry.path();
    const std::string name = p.filename().string();
    if (name == "manifest.json") continue;
    fs::copy_file(p, out / "signed_file" / name, fs::copy_options::overwrite_existing);
    ++files;
    const fs::path cert = out / (name + ".certdata");
    qlx::SignatureRecord rec;
    qlx::VerifySignedFile(p.string(), "", cert.string(), rec);
    if (fs::exists(cert) && fs::file_size(cert) > 0) {
      const char* sub = (rec.typeFlags & qlx::kTypeNotarized) ? "certificate" : "signer_info";
      fs::copy_file(cert, out / sub / name, fs::copy_options::overwrite_existing);
    }
    fs::remove(cert);
  }
  std::cout << "seeds from " << files << " files in " << out << "\n";
  return files > 0 ? 0 : 1;
}
