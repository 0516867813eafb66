// libFuzzer: the signer information reader on arbitrary certificate data.
#include "signing/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qlx::fuzz::ReadSignerInformation(data, size);
  return 0;
}
