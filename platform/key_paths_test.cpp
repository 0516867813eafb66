#include "platform/key_paths.h"

#include <gtest/gtest.h>

#include "platform/testing/registry_folder.h"
#include "platform/files.h"

namespace qlx::platform {
namespace {

using qlx::testing::ScopedRegistryFolder;

TEST(KeyPaths, KeyPathExists) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig"));
  struct Case { const char* path; int want; };
  const Case cases[] = {
      {"*\\shell\\checksig", 1},
      {"*\\SHELL\\CheckSig\\", 1},
      {"*\\shell\\\\checksig", 1},  // an empty level opens the same key again
      {"*", 1},
      {"*\\shell\\checksig\\command", 0},
      {"nothing", 0},
      {"", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyPathExists(RootKey::HKCR, c.path), c.want) << c.path;
  // A verb key without its command key exists: the switch counts it as on.
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 1);
}

TEST(KeyPaths, OpenPathCreate) {
  ScopedRegistryFolder reg;
  RegKey key;
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software\\microsoft", "x", &key), -103);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, "Software"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall"));
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall",
                           "QLX Verifier", &key),
            0);
  EXPECT_EQ(key.root, RootKey::HKLM);
  EXPECT_EQ(key.path, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier");
  ASSERT_TRUE(key.SetString("DisplayName", "Quillseal Verifier"));
  EXPECT_EQ(Registry::GetString(RootKey::HKLM,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QLX Verifier",
                                "DisplayName"),
            "Quillseal Verifier");
  // Opening an existing one is fine; so is an empty path (the root).
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\",
                           "qlx verifier", &key),
            0);
  EXPECT_EQ(OpenPathCreate(RootKey::HKCU, "", "Software", &key), 0);
  EXPECT_EQ(key.path, "Software");
}

TEST(KeyPaths, RegisterShellVerbAndRemoveItAgain) {
  ScopedRegistryFolder reg;
  EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "/opt/qlx/qlver \"%1\""), 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "&Verify Signature");
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "/opt/qlx/qlver \"%1\"");
  // Registering again updates the command (a copy started from another folder).
  EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "/other/qlver \"%1\""), 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "/other/qlver \"%1\"");
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCR, "*\\shell"), std::vector<std::string>{"checksig"});

  // The verb key first fails while it has its command key; the command key first works.
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCR, "*\\shell\\checksig"), -102);
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCR, "*\\shell\\checksig\\command"), 0);
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCR, "*\\shell\\checksig"), 0);
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 0);
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell"), 1);

}

TEST(KeyPaths, DeleteKeyPathCodes) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\QLVER\\QLX Verifier"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Top"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "A\\B"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "A\\C"));
  struct Case { const char* path; int want; };
  const Case cases[] = {
      {"", -99},
      {"Missing\\Key", -101},
      {"A\\Missing\\Key", -101},
      {"A\\Missing", -102},
      {"A", -102},         // still has subkeys
      {"\\", -102},        // names no key
      {"A\\B\\", 0},       // a final "\" is dropped
      {"a\\c", 0},
      {"A", 0},
      {"Top", 0},          // one component: directly under the root
      {"Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier", 0},
      {"Software\\Corvanta\\QLX Verifier\\QLVER", 0},
      {"Software\\Corvanta\\QLX Verifier", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DeleteKeyPath(RootKey::HKCU, c.path), c.want) << c.path;
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, ""), std::vector<std::string>{"Software"});
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software"), std::vector<std::string>{"Corvanta"});
}

TEST(KeyPaths, OnlyTheFirst1999CharactersCount) {
  ScopedRegistryFolder reg;
  // 1997 characters in levels the Windows registry takes (255 at most each).
  std::string name;
  for (char c = 'a'; c < 'h'; ++c) name += std::string(249, c) + "\\";
  name += std::string(1997 - name.size(), 'n');
  const std::string key = "K\\" + name;  // 1999 characters
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, key));
  EXPECT_EQ(KeyPathExists(RootKey::HKCU, key + "\\more\\levels"), 1);
  EXPECT_EQ(KeyPathExists(RootKey::HKCU, "K\\" + name.substr(1) + "x"), 0);
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCU, key + "\\Sub"), 0);  // acts on the first 1999
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, key));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "K"));
}

}  // namespace
}  // namespace qlx::platform
