// The main of every test program: the private world is made before any test
// (and before any code under test reads the environment), and removed after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/test_world.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto root = qlx::testing::WorldRoot();
  int rc = RUN_ALL_TESTS();
  if (!std::getenv("QLX_KEEP_WORLD")) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return rc;
}
