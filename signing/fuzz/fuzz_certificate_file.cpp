// libFuzzer: the reader of the certificate data file (the file
// VerifySignedFile writes and ClassifyOutcome reads back, as notary
// certificates or as signer information), with the promises of the
// classification as its oracle.
#include <string>

#include "signing/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qlx::fuzz::ClassifyCertificateFile(data, size, qlx::fuzz::FuzzWorkDir());
  return 0;
}
