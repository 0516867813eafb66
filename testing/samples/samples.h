// The bundled samples, made with the test signer (test-only).
#pragma once

#include <map>
#include <string>

namespace qlx::testing {

// File name -> bytes of each sample signed file.
std::map<std::string, std::string> SampleFiles();

}  // namespace qlx::testing
