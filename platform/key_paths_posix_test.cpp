// The key-path routines where a root may not be written: the POSIX store's
// read-only roots.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/testing/registry_folder.h"

namespace qlx::platform {
namespace {

using qlx::testing::ScopedRegistryFolder;

TEST(KeyPaths, ARootWithoutTheRightToWrite) {
  ScopedRegistryFolder reg;
  RegKey key;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKLM, "Software"));
  // No right to write: the last level cannot be created.
  platform::SetEnvironmentValue("QLX_REGISTRY_READONLY", "HKLM");
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software", "New", &key), -104);
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Missing", "New", &key), -103);
  platform::SetEnvironmentValue("QLX_REGISTRY_READONLY", std::nullopt);

  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell"));
  platform::SetEnvironmentValue("QLX_REGISTRY_READONLY", "HKCR");
  EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "x"), -104);
  platform::SetEnvironmentValue("QLX_REGISTRY_READONLY", std::nullopt);
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 0);
}

}  // namespace
}  // namespace qlx::platform
