/*
 * Swaps each root's lock file for a folder of the same name and, at the end, removes the folders
 * it noted.
 */
#include "platform/testing/read_only_registry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qlx::testing {

namespace fs = std::filesystem;

ScopedReadOnlyRoots::ScopedReadOnlyRoots(std::initializer_list<platform::RootKey> roots) {
  for (platform::RootKey root : roots) {
    const std::string lock = platform::Registry::HiveFile(root) + ".lock";
    std::error_code ec;
    fs::remove(lock, ec);
    fs::create_directories(lock, ec);
    // Checks the outcome rather than ec: a folder already there passes, a file that could not be
    // removed fails.
    EXPECT_TRUE(fs::is_directory(lock)) << "cannot hold the place of " << lock << ": " << ec.message();
    locks_.push_back(lock);
  }
}

ScopedReadOnlyRoots::~ScopedReadOnlyRoots() {
  for (const std::string& lock : locks_) {
    std::error_code ec;
    fs::remove(lock, ec);
  }
}

}  // namespace qlx::testing
