// The setup engine on Windows, in the test's own registry: an installation
// writes the uninstall entry, the Explorer verb and real .lnk shortcuts into
// the shell folders the registry names, lists each in its log, and the
// uninstaller's engine removes everything the log lists again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/registry_folder.h"
#include "platform/testing/scripted_messagebox.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "setup/install/installer.h"
#include "setup/install/setup_fixture.h"
#include "setup/install/setup_texts.h"
#include "testing/test_world.h"
#include "uninstall/uninstall.h"

namespace qlx::setup {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::Registry;
using platform::RootKey;

bool PathThere(const std::string& p) {
  return GetFileAttributesW(qlx::testing::PathOfUtf8(p).wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool KeyThere(HKEY root, const std::string& path) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, qlx::testing::PathOfUtf8(path).wstring().c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
    return false;
  RegCloseKey(h);
  return true;
}

TEST(InstallerOnWindows, InstallsIntoTheRegistryAndShellFoldersAndTheUninstallerRemovesIt) {
  qlx::testing::ScopedRegistryFolder registry;
  // The shell folders as the registry names them, inside the test's world.
  const std::string desktop = qlx::testing::FreshDir("desktop").string();
  const std::string programs = qlx::testing::FreshDir("programs").string();
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Desktop", desktop));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", programs));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Start Menu", programs));

  const fs::path setupFolder = testing::MakeSetupFolder();
  SetupChoices choices;
  choices.installFolder = (qlx::testing::FreshDir("install") / "QLX Verifier").string() + "\\";
  InstallEnvironment env;
  env.settle = std::chrono::milliseconds(0);
  std::vector<std::string> opened;
  env.openFolder = [&](const std::string& f) { opened.push_back(f); };
  InstallReport report;
  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    report = RunInstallation(setupFolder.string(), choices, env);
  }
  ASSERT_EQ(report.outcome, InstallOutcome::Complete);
  const std::vector<std::string> log = testing::LogLines(report.logPath);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Name:Quillseal Verifier");

  const std::string entry = std::string(kUninstallKey) + "\\QLX Verifier";
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, entry));
  EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig\\command"));
  const auto command = Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", "");
  EXPECT_EQ(command, "\"" + choices.installFolder + "qlver.exe\" \"%1\"");
  std::vector<std::string> files, links;
  for (const std::string& line : log) {
    if (line.rfind("File:", 0) != 0) continue;
    files.push_back(line.substr(5));
    if (files.back().size() > 4 && files.back().compare(files.back().size() - 4, 4, ".lnk") == 0)
      links.push_back(files.back());
  }
  for (const std::string& f : files) EXPECT_TRUE(PathThere(f)) << f;
  EXPECT_TRUE(std::find(log.begin(), log.end(), "HKLM:" + entry) != log.end());
  EXPECT_TRUE(std::find(log.begin(), log.end(), "HKCR:*\\shell\\checksig") != log.end());
  // The shortcuts are .lnk files in the folders the registry named: the
  // desktop's and the Programs submenu's.
  EXPECT_TRUE(std::find(links.begin(), links.end(), platform::ShortcutPath(desktop, "Quillseal Verifier")) != links.end());
  ASSERT_FALSE(report.submenuFolder.empty());
  EXPECT_EQ(report.submenuFolder.rfind(programs, 0), 0u) << report.submenuFolder;
  EXPECT_GE(links.size(), 3u);

  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(MbAnswer::Yes);
    boxes.Expect(MbAnswer::Yes);
    EXPECT_EQ(RunUninstaller(report.logPath, std::chrono::milliseconds(0)), 0);
  }
  for (const std::string& f : files) EXPECT_FALSE(PathThere(f)) << f;
  EXPECT_FALSE(PathThere(report.submenuFolder));
  EXPECT_FALSE(PathThere(report.logPath));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, entry));
  EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig"));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Corvanta\\QLX Verifier"));
  // The uninstaller's own copy in the Windows folder is not in the log (it
  // removes itself); it goes here, so that the run's prefix keeps nothing.
  if (!report.uninstallerFolder.empty()) platform::DeleteFile(report.uninstallerFolder + "UninstallQLX.exe");
}

}  // namespace
}  // namespace qlx::setup
