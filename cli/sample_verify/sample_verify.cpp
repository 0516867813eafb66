// qlx-sample-verify FILE...: checks each signed file and prints one line per
// file ("hello.txt.sig: signature valid"). Exit status 0 when every file
// holds a valid signature, 1 otherwise, 2 without arguments.
#include <cstdio>
#include <filesystem>
#include <string>

#include "signing/signed_file.h"

namespace {

// Only kVerifyValid gives the bare "signature valid"; a signature outside its period is worded
// apart, because main counts it as a failure.
std::string Verdict(int result) {
  switch (result) {
    case qlx::kVerifyValid:
      return "signature valid";
    case qlx::kVerifyExpired:
      return "signature valid, but its period has ended";
    case qlx::kVerifyNotYetValid:
      return "signature valid, but its period has not begun";
    case qlx::kVerifyMismatch:
      return "signature does not match";
    case qlx::kVerifyNeedsNewer:
      return "signed for a newer verifier";
    case qlx::kVerifyMalformed:
      return "no signature block, or a damaged one";
    case qlx::kVerifyNoSize:
    case qlx::kVerifyOpenFailed:
      return "cannot be read";
    default:
      // The number stays in the text, so a result without a wording of its own can still be told
      // apart.
      return "cannot be checked (result " + std::to_string(result) + ")";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qlx-sample-verify FILE...\n");
    return 2;
  }
  // Goes from 0 to 1 and never back, so a valid file after a bad one cannot hide the failure.
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string name = std::filesystem::path(path).filename().string();
    // A missing path is no directory, so it goes on to VerifySignedFile and is reported from its
    // result.
    if (std::filesystem::is_directory(path)) {
      std::printf("%s: a folder, not a signed file\n", name.c_str());
      status = 1;
      continue;
    }
    // A new record for each file, so nothing carries over from the one before.
    qlx::SignatureRecord record;
    const int result = qlx::VerifySignedFile(path, "", "", record);
    std::printf("%s: %s\n", name.c_str(), Verdict(result).c_str());
    if (result != qlx::kVerifyValid) status = 1;
  }
  return status;
}
