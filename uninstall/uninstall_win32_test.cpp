// The uninstaller's engine on Windows: an installation with real .lnk
// shortcuts, the system's uninstall entry under HKLM, the Explorer verb under
// HKCR and the user's settings under HKCU (all in the test's own registry),
// removed as its log lists them and checked with Windows' own calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installlog/install_log.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/registry_folder.h"
#include "platform/testing/scripted_messagebox.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "testing/run_program.h"
#include "testing/test_world.h"
#include "uninstall/uninstall.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::Registry;
using platform::RootKey;

// Relative to HKLM. The same string creates the key, goes into the log and is looked up at the
// end, so the three cannot drift apart.
const std::string kUninstallKey = "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier";
const std::string kUserKey = "Software\\Corvanta\\QLX Verifier\\QLVER";

// Works for files and folders alike. Any failure of the call counts as absent, not only a missing
// path.
bool PathThere(const fs::path& p) { return GetFileAttributesW(p.wstring().c_str()) != INVALID_FILE_ATTRIBUTES; }

// Asks Windows directly, not through platform::Registry, so a mistake in that wrapper cannot hide
// itself. The handle is closed at once because Windows keeps a deleted key until its last handle
// is closed.
bool KeyThere(HKEY root, const std::string& path) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, testing::PathOfUtf8(path).wstring().c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

TEST(UninstallerOnWindows, RemovesWhatTheLogListsWithItsShortcutsAndKeys) {
  testing::ScopedRegistryFolder registry;
  const fs::path folder = testing::FreshDir("install") / "Program Files" / "Corvanta" / "QLX Verifier";
  // The name ends in U+2713, which the Western ANSI code page lacks, so a step that narrowed the
  // path would miss this folder.
  const fs::path menu = testing::FreshDir("menu") / testing::PathOfUtf8("QLX Verifier \xE2\x9C\x93");
  fs::create_directories(folder);
  fs::create_directories(menu);
  std::vector<fs::path> files;
  for (const char* n : {"qlver.exe", "ReadMe.txt", "Trust.db"}) {
    files.push_back(folder / n);
    testing::WriteFileBytes(files.back(), "x");
  }
  // Never entered in the log, so it must survive the run.
  const fs::path mine = folder / "signed by me.txt";
  testing::WriteFileBytes(mine, "mine");
  std::vector<fs::path> links;
  for (const char* n : {"QLX Verifier", "Uninstall QLX Verifier"}) {
    links.push_back(testing::PathOfUtf8(platform::ShortcutPath(testing::Utf8(menu), n)));
    ASSERT_TRUE(platform::CreateShortcutFile(testing::Utf8(links.back()), testing::Utf8(files[0]), "", n));
  }
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKLM, kUninstallKey));
  ASSERT_TRUE(Registry::SetString(RootKey::HKLM, kUninstallKey, "DisplayName", "QLX Verifier"));
  // Both quoted parts are needed: the program's path contains blanks, and so may the file that
  // Explorer puts in place of %1.
  ASSERT_EQ(platform::RegisterShellVerb("checksig", "&Verify Signature", "\"" + testing::Utf8(files[0]) + "\" \"%1\""), 0);
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, kUserKey + "\\QLX Verifier"));

  // Each log line is a four-letter tag, a colon, the value and CR LF.
  std::string log = "Name:QLX Verifier\r\n";
  for (const auto& f : files) log += "File:" + testing::Utf8(f) + "\r\n";
  log += "HKLM:" + kUninstallKey + "\r\n";
  // The subkey comes before its parent, since RegDeleteKey refuses a key that still has subkeys.
  // The UKCU lines below keep the same order.
  log += "HKCR:*\\shell\\checksig\\command\r\nHKCR:*\\shell\\checksig\r\n";
  for (const auto& l : links) log += "File:" + testing::Utf8(l) + "\r\n";
  // Listed after the shortcuts inside it, because Windows removes only an empty directory. The
  // value ends in one backslash.
  log += "Dire:" + testing::Utf8(menu) + "\\\r\n";
  log += "UKCU:" + kUserKey + "\\QLX Verifier\r\nUKCU:" + kUserKey + "\r\n";
  const fs::path logPath = folder / InstallLog::kFileName;
  testing::WriteFileBytes(logPath, log);
  // Without these checks, a setup that created nothing would let the absence checks below pass.
  for (const auto& l : links) ASSERT_TRUE(PathThere(l));
  ASSERT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig\\command"));

  {
    testing::ScriptedMessageBoxes boxes;
    boxes.Expect("Uninstalling QLX Verifier", MbAnswer::Yes);
    boxes.Expect("Removing User Preference Settings?", MbAnswer::Yes);
    EXPECT_EQ(RunUninstaller(testing::Utf8(logPath), std::chrono::milliseconds(0)), 0);
  }
  for (const auto& f : files) EXPECT_FALSE(PathThere(f)) << f;
  for (const auto& l : links) EXPECT_FALSE(PathThere(l)) << l;
  EXPECT_FALSE(PathThere(menu));
  // The log has no line for itself, yet it has to go too.
  EXPECT_FALSE(PathThere(logPath));
  EXPECT_TRUE(PathThere(mine));  // the user's own file stays, and with it the folder
  EXPECT_TRUE(PathThere(folder));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig"));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kUserKey));
  // This parent key is not in the log, so it stays even though its subkey is gone.
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Corvanta"));
}


// The real program, started with the command line exactly as written (the
// uninstall entry's form and the shortcut's), takes the log's path whole:
// repeated blanks stay, one pair of quotes around it goes.
TEST(UninstallerProgramOnWindows, TakesTheLogPathWholeQuotedOrNot) {
  const std::string program = testing::BuiltProgram("UninstallQLX");
  ASSERT_TRUE(PathThere(testing::PathOfUtf8(program))) << program;
  for (const bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "quoted" : "unquoted");
    // The two blanks in "Program  Files" matter: a program that joined its split arguments with
    // single blanks would look for "Program Files" and not find the log.
    const fs::path folder = testing::FreshDir("blanks") / "Program  Files" / "QLX Verifier";
    fs::create_directories(folder);
    const fs::path victim = folder / "qlver.exe";
    testing::WriteFileBytes(victim, "x");
    const fs::path logPath = folder / InstallLog::kFileName;
    testing::WriteFileBytes(logPath, "Name:QLX Verifier\r\nFile:" + testing::Utf8(victim) + "\r\n");
    const std::string log = testing::Utf8(logPath);
    // CreateProcessW may write into the command line, so it needs a modifiable buffer. The
    // program's own path is always quoted, as no separate application name is passed; only the
    // log's quotes vary.
    std::wstring line = testing::PathOfUtf8("\"" + program + "\" --unattended " + (quoted ? "\"" + log + "\"" : log)).wstring();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed query cannot pass as success. After a timeout the query yields
    // STILL_ACTIVE (259), which fails the check as well.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(PathThere(victim));
    EXPECT_FALSE(PathThere(logPath));
  }
}

}  // namespace
}  // namespace qlx
