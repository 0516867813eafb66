// libFuzzer: the block reader of VerifySignedFile on arbitrary file bytes.
#include <string>

#include "signing/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qlx::fuzz::CheckSignedFileBytes(data, size, qlx::fuzz::FuzzWorkDir());
  return 0;
}
