// libFuzzer: the reader of the certificate data file (the file
// VerifySignedFile writes and ClassifyOutcome reads back, as notary
// certificates or as signer information), with the promises of the
// classification as its oracle.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "signing/fuzz/fuzz_entries.h"

namespace {
const std::string& WorkDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qlx-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qlx::fuzz::ClassifyCertificateFile(data, size, WorkDir());
  return 0;
}
