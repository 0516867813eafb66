// The key-path routines where a root may not be written: the POSIX store's
// read-only roots (a test registry whose roots may not be written).
#include <gtest/gtest.h>

#include "platform/key_paths.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/registry_folder.h"

namespace qlx::platform {
namespace {

using qlx::testing::ScopedRegistryFolder;

TEST(KeyPaths, ARootWithoutTheRightToWrite) {
  ScopedRegistryFolder reg;
  RegKey key;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKLM, "Software"));
  // No right to write: the last level cannot be created.
  {
    testing::ScopedReadOnlyRoots readOnly({RootKey::HKLM});
    EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software", "New", &key), -104);
    EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Missing", "New", &key), -103);
  }

  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell"));
  {
    testing::ScopedReadOnlyRoots readOnly({RootKey::HKCR});
    EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "x"), -104);
  }
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 0);
}

}  // namespace
}  // namespace qlx::platform
