// The "Verifier Shortcut" switch: the registry keys that are the switch, and
// the desktop entry that follows them.
#include "platform/key_paths.h"
#include "platform/process.h"
#include "verifier/actions/shell_verb.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/verb_entries.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/registry_folder.h"
#include "platform/xdg.h"
#include "testing/test_world.h"
#include "verifier/actions/actions_test_util.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::Registry;
using platform::RootKey;

std::optional<std::string> Default(const std::string& key) { return Registry::GetString(RootKey::HKCR, key, ""); }

std::string HiveText() {
  const std::string hive = Registry::HiveFile(RootKey::HKCR);
  return fs::exists(hive) ? testing::ReadFileBytes(hive) : std::string();
}

// A registry and a data folder of the test's own.
struct VerbWorld {
  testing::ScopedRegistryFolder registry;
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", testing::FreshDir("data").c_str()};
};

std::string EntryText() {
  const fs::path p = VerifyDesktopEntryPath();
  return fs::exists(p) ? testing::ReadFileBytes(p) : std::string();
}

TEST(ShellVerb, SwitchingOnRegistersTheVerbAndInstallsTheDesktopEntry) {
  VerbWorld world;
  const std::string home = testing::FreshDir("qlx home").string() + "/";
  EXPECT_FALSE(VerifierShortcutOn());

  EXPECT_TRUE(ToggleVerifierShortcut(home));
  EXPECT_TRUE(VerifierShortcutOn());
  EXPECT_EQ(Default("*\\shell\\checksig"), "&Verify Signature");
  // The folder holds a blank: the program is quoted, so the command splits
  // into the program and the file.
  EXPECT_EQ(Default("*\\shell\\checksig\\command"), "\"" + home + "qlver\" \"%1\"");
  EXPECT_EQ(platform::SplitCommandLine(ShellVerbCommand(home)),
            (std::vector<std::string>{home + "qlver" + std::string(platform::kExeSuffix), "%1"}));
  EXPECT_EQ(ShellVerbCommand("/opt/qlx/"), "/opt/qlx/qlver \"%1\"");

  // The entry is where file managers look, offered for every file, and
  // starts this verifier with the file, even from a folder with a blank.
  EXPECT_EQ(VerifyDesktopEntryPath(), platform::XdgDataHome() + "/applications/quillseal-verify-signature.desktop");
  const std::string text = EntryText();
  EXPECT_EQ(text, VerifyDesktopEntryText(home));
  EXPECT_NE(text.find("\nName=Verify Signature\n"), std::string::npos);
  // "Open With" only: it claims no file type, so it never becomes the
  // default application of one, and it stays out of the menus.
  EXPECT_EQ(text.find("MimeType"), std::string::npos);
  EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos);
  // The file managers' context-menu actions come with it.
  for (const std::string& p : platform::VerbEntryPaths()) EXPECT_TRUE(fs::exists(p)) << p;
  const auto exec = platform::xdg::DesktopEntryExec(VerifyDesktopEntryPath());
  ASSERT_TRUE(exec);
  const auto tmpl = platform::xdg::ExecToCommandTemplate(*exec);
  ASSERT_TRUE(tmpl);
  // The registry's command and the desktop entry's Exec line both give the
  // verifier exactly the file, whatever its name holds.
  const auto verb = platform::CommandTemplate::FromCommandLine(*Default("*\\shell\\checksig\\command"));
  for (const std::string file : {"/data/a file.txt", "/data/x\" --injected=1 \"y.txt", "/data/100%1 %%.txt",
                                 "/data/-n.txt", "/data/back\\\" slash\\"}) {
    const std::vector<std::string> want = {home + "qlver" + std::string(platform::kExeSuffix), file};
    EXPECT_EQ(tmpl->Expand(file), want) << file;
    EXPECT_EQ(verb.Expand(file), want) << file;
  }
}

TEST(ShellVerb, TogglingTwiceRestoresTheRegistryAndTheDesktopEntry) {
  VerbWorld world;
  const std::string home = testing::FreshDir("home").string() + "/";

  // From off: both keys absent and no entry afterwards.
  EXPECT_TRUE(ToggleVerifierShortcut(home));
  EXPECT_FALSE(ToggleVerifierShortcut(home));
  EXPECT_EQ(platform::KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig\\command"));
  for (const std::string& p : platform::VerbEntryPaths()) EXPECT_FALSE(fs::exists(p)) << p;

  // From on: the same keys, values and entry as before.
  EXPECT_TRUE(ToggleVerifierShortcut(home));
  const std::string hive = HiveText();
  const std::string entry = EntryText();
  ASSERT_FALSE(entry.empty());
  EXPECT_FALSE(ToggleVerifierShortcut(home));
  EXPECT_NE(HiveText(), hive);
  EXPECT_TRUE(ToggleVerifierShortcut(home));
  EXPECT_EQ(HiveText(), hive);
  EXPECT_EQ(EntryText(), entry);
}

TEST(ShellVerb, AVerbKeyWithoutItsCommandKeyCountsAsOn) {
  VerbWorld world;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_TRUE(VerifierShortcutOn());
  EXPECT_FALSE(ToggleVerifierShortcut(testing::FreshDir("home").string() + "/"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell"));
}

TEST(ShellVerb, TheSetupProgramsRegistrationIsSwitchedOffWithAnyStaleEntry) {
  VerbWorld world;
  ASSERT_EQ(platform::RegisterShellVerb("checksig", "&Verify Signature", "/opt/qlx/qlver \"%1\""), 0);
  testing::WriteFileBytes(VerifyDesktopEntryPath(), "[Desktop Entry]\nType=Application\nName=old\n");
  EXPECT_TRUE(VerifierShortcutOn());
  const std::string staleScript = platform::VerbEntryPaths().back();
  testing::WriteFileBytes(staleScript, "#!/bin/sh\nexec /opt/qlx/qlver \"$1\"\n");
  EXPECT_FALSE(ToggleVerifierShortcut("/home/other/qlx/"));
  EXPECT_FALSE(fs::exists(VerifyDesktopEntryPath()));
  EXPECT_FALSE(fs::exists(staleScript));
}

TEST(ShellVerb, ARegistryThatCannotBeWrittenChangesNothing) {
  VerbWorld world;
  const std::string home = testing::FreshDir("home").string() + "/";
  {
    // Off stays off: no keys, no entry.
    testing::ScopedReadOnlyRoots readOnly({platform::RootKey::HKCR});
    EXPECT_FALSE(ToggleVerifierShortcut(home));
    EXPECT_FALSE(fs::exists(VerifyDesktopEntryPath()));
  }
  ASSERT_TRUE(ToggleVerifierShortcut(home));
  const std::string entry = EntryText();
  {
    // On stays on, and the entry stays as it was.
    testing::ScopedReadOnlyRoots readOnly({platform::RootKey::HKCR});
    EXPECT_TRUE(ToggleVerifierShortcut("/elsewhere/"));
    EXPECT_TRUE(VerifierShortcutOn());
    EXPECT_EQ(Default("*\\shell\\checksig\\command"), home + "qlver \"%1\"");
    EXPECT_EQ(EntryText(), entry);
  }
}

}  // namespace
}  // namespace qlx
