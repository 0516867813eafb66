// Test helper program: writes COUNT values "<prefix>-<n>" = "<n>" into
// HKCU KEY, one change at a time, once the file GO exists (so that two
// writers start together). Exit status 0 when every write succeeded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/registry.h"

int main(int argc, char** argv) {
  using qlx::platform::Registry;
  using qlx::platform::RootKey;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PREFIX COUNT KEY GOFILE\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[1];
  const int count = std::atoi(argv[2]);
  const std::string key = argv[3];
  while (::access(argv[4], F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    if (!Registry::CreateKey(RootKey::HKCU, key) ||
        !Registry::SetString(RootKey::HKCU, key, prefix + "-" + std::to_string(i), std::to_string(i))) {
      std::fprintf(stderr, "%s: write %d failed: %s\n", prefix.c_str(), i, Registry::LastError().c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
