// The setup engine on Windows, in the test's own registry: an installation
// writes the uninstall entry, the Explorer verb and real .lnk shortcuts into
// the shell folders the registry names, lists each in its log, and the
// uninstaller's engine removes everything the log lists again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <ostream>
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
#include "setup/install/unattended.h"
#include "setup/install/wizard.h"
#include "setup/zip/ziparchive.h"
#include "testing/run_program.h"
#include "testing/running_program_win32.h"
#include "testing/test_world.h"
#include "uninstall/uninstall.h"
#include "qlx_settings.h"

namespace qlx::setup {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using qlx::testing::RunningProgram;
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

// A value as Windows itself stores it: its type and its data (a string
// without its terminating NUL, or the DWORD in decimal).
struct StoredValue {
  DWORD type = REG_NONE;
  std::string data;
  bool operator==(const StoredValue&) const = default;
};
std::ostream& operator<<(std::ostream& os, const StoredValue& v) { return os << v.type << ":" << v.data; }

StoredValue ValueThere(HKEY root, const std::string& path, const std::string& name) {
  StoredValue v;
  BYTE data[2048];
  DWORD size = sizeof data;
  if (RegGetValueW(root, qlx::testing::PathOfUtf8(path).wstring().c_str(), qlx::testing::PathOfUtf8(name).wstring().c_str(),
                   RRF_RT_ANY | RRF_NOEXPAND, &v.type, data, &size) != ERROR_SUCCESS)
    return {};
  if (v.type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD d = 0;
    std::memcpy(&d, data, sizeof d);
    v.data = std::to_string(d);
  } else if (v.type == REG_SZ) {
    std::wstring w(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    while (!w.empty() && w.back() == L'\0') w.pop_back();
    v.data = qlx::testing::Utf8(fs::path(w));
  }
  return v;
}

// The shell folders as the registry names them, inside the test's world.
struct ShellFolders {
  ShellFolders() {
    EXPECT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
    EXPECT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Desktop", desktop));
    EXPECT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", programs));
    EXPECT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Start Menu", programs));
  }
  std::string desktop = qlx::testing::FreshDir("desktop").string();
  std::string programs = qlx::testing::FreshDir("programs").string();
};

const std::string kEntry = std::string(kUninstallKey) + "\\QLX Verifier";

TEST(InstallerOnWindows, TheDefaultFolderIsTheOneInProgramFiles) {
  // Wine's Program Files is the usual C:\Program Files, which the wizard and
  // an unattended run without a folder write the installation's own way.
  EXPECT_EQ(DefaultInstallFolder(), "c:\\Program Files\\Corvanta\\QLX Verifier\\");
  SetupCommandLine unattended;
  unattended.unattended = true;
  EXPECT_EQ(UnattendedChoices(unattended).installFolder, "c:\\Program Files\\Corvanta\\QLX Verifier\\");
}

TEST(InstallerOnWindows, InstallsIntoTheRegistryAndShellFoldersAndTheUninstallerRemovesIt) {
  qlx::testing::ScopedRegistryFolder registry;
  const ShellFolders shell;
  const std::string& desktop = shell.desktop;
  const std::string& programs = shell.programs;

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

  const std::string entry = kEntry;
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, entry));
  // The entry as the list of installed programs reads it, with the types
  // Windows stores: the uninstaller quoted, then the log's path unquoted.
  const std::string uninstaller = report.uninstallerFolder + "UninstallQLX.exe";
  const std::string command = "\"" + uninstaller + "\" " + report.logPath;
  std::uintmax_t bytes = fs::file_size(qlx::testing::PathOfUtf8(uninstaller));
  for (const auto& e : fs::recursive_directory_iterator(qlx::testing::PathOfUtf8(choices.installFolder)))
    if (e.is_regular_file() && e.path().filename() != "deinst.lst") bytes += e.file_size();
  const struct {
    const char* name;
    StoredValue value;
  } values[] = {
      {"DisplayName", {REG_SZ, "Quillseal Verifier"}},
      {"UninstallString", {REG_SZ, command}},
      {"DisplayIcon", {REG_SZ, choices.installFolder + "qlver.exe"}},
      {"DisplayVersion", {REG_SZ, QLX_VERSION_TEXT}},
      {"Publisher", {REG_SZ, "Corvanta"}},
      {"EstimatedSize", {REG_DWORD, std::to_string((bytes + 1023) / 1024)}},
      {"NoModify", {REG_DWORD, "1"}},
      {"NoRepair", {REG_DWORD, "1"}},
  };
  for (const auto& v : values) EXPECT_EQ(ValueThere(HKEY_LOCAL_MACHINE, entry, v.name), v.value) << v.name;
  // The uninstaller reads the entry's command back to the log's path.
  EXPECT_EQ(ParseUninstallCommandTail(command.substr(uninstaller.size() + 3)).logPath, report.logPath);
  EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig\\command"));
  const auto verbCommand = Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", "");
  EXPECT_EQ(verbCommand, "\"" + choices.installFolder + "qlver.exe\" \"%1\"");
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
    EXPECT_EQ(RunUninstaller(ParseUninstallCommandTail(command.substr(uninstaller.size() + 3)).logPath,
                             std::chrono::milliseconds(0)),
              0);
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


TEST(InstallerOnWindows, ARolledBackInstallationLeavesNoKeyVerbShortcutOrFile) {
  qlx::testing::ScopedRegistryFolder registry;
  const ShellFolders shell;
  // The Programs folder is a file: the submenu cannot be made, and No rolls
  // back what was made before it.
  const std::string blocker = (qlx::testing::FreshDir("blocker") / "file").string();
  qlx::testing::WriteFileBytes(qlx::testing::PathOfUtf8(blocker), "");
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", blocker));
  SetupChoices choices;
  choices.installFolder = (qlx::testing::FreshDir("install") / "QLX Verifier").string() + "\\";
  InstallEnvironment env;
  env.settle = std::chrono::milliseconds(0);
  const std::string desktopLink = platform::ShortcutPath(shell.desktop, "Quillseal Verifier");
  const std::string startMenuLink = platform::ShortcutPath(shell.programs, "Quillseal Verifier");
  // What stands when the question is asked, all of it to be undone.
  std::vector<std::string> titles;
  bool madeBeforeTheQuestion = false;
  const platform::MessageBoxImpl previous = platform::SetMessageBoxImpl([&](const platform::MessageBoxRequest& r) {
    titles.push_back(r.title);
    if (r.title != kShortcutTitle) return MbAnswer::Ok;
    madeBeforeTheQuestion = KeyThere(HKEY_LOCAL_MACHINE, kEntry) && KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig\\command") &&
                            PathThere(desktopLink) && PathThere(startMenuLink) &&
                            PathThere(choices.installFolder + "qlver.exe");
    return MbAnswer::No;
  });
  const InstallReport report = RunInstallation(testing::MakeSetupFolder().string(), choices, env);
  platform::SetMessageBoxImpl(previous);
  EXPECT_EQ(titles, (std::vector<std::string>{kShortcutTitle, kRollbackTitle}));
  EXPECT_TRUE(madeBeforeTheQuestion);
  EXPECT_EQ(report.outcome, InstallOutcome::RolledBack);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kEntry));
  EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, "*\\shell\\checksig"));
  EXPECT_FALSE(PathThere(desktopLink));
  EXPECT_FALSE(PathThere(startMenuLink));
  for (const char* name : {"qlver.exe", "qlcheck.exe", "ReadMe.txt", "help\\index.html", "trust.db", "deinst.lst",
                           "deinst.lst.new"})
    EXPECT_FALSE(PathThere(choices.installFolder + name)) << name;
  // Not listed in the log, as the rollback's rules say: the uninstaller's copy.
  if (!report.uninstallerFolder.empty()) platform::DeleteFile(report.uninstallerFolder + "UninstallQLX.exe");
}

std::map<std::string, std::string> FilesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(qlx::testing::PathOfUtf8(folder)))
    if (e.is_regular_file()) files[qlx::testing::Utf8(e.path())] = qlx::testing::ReadFileBytes(e.path());
  return files;
}

// A first installation into a fresh folder (`first`), whose installed
// verifier is then a real program of ours that runs until it is ended
// (`verifier`).
void InstallWithAVerifierThatRuns(const fs::path& setupFolder, SetupChoices& choices, InstallEnvironment& env,
                                  InstallReport& first, std::string& verifier) {
  choices.installFolder = (qlx::testing::FreshDir("install") / "QLX Verifier").string() + "\\";
  env.settle = std::chrono::milliseconds(0);
  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    first = RunInstallation(setupFolder.string(), choices, env);
  }
  ASSERT_EQ(first.outcome, InstallOutcome::Complete);
  verifier = choices.installFolder + "qlver.exe";
  ASSERT_TRUE(CopyFileW(qlx::testing::PathOfUtf8(qlx::testing::BuiltProgram("qlx_wait_for_input")).wstring().c_str(),
                        qlx::testing::PathOfUtf8(verifier).wstring().c_str(), FALSE));
}

TEST(InstallerOnWindows, AVerifierRunningFromTheFolderStopsSetupBeforeItChangesAnything) {
  qlx::testing::ScopedRegistryFolder registry;
  const ShellFolders shell;
  const fs::path setupFolder = testing::MakeSetupFolder();
  SetupChoices choices;
  InstallEnvironment env;
  InstallReport first;
  std::string verifier;
  InstallWithAVerifierThatRuns(setupFolder, choices, env, first, verifier);
  if (HasFatalFailure()) return;
  const std::map<std::string, std::string> before = FilesOf(choices.installFolder);
  const auto command = Registry::GetString(RootKey::HKLM, kEntry, "UninstallString");
  ASSERT_TRUE(command.has_value());
  {
    RunningProgram running(verifier);
    ASSERT_TRUE(running.Running());
    // Windows refuses to overwrite or delete it.
    EXPECT_FALSE(DeleteFileW(qlx::testing::PathOfUtf8(verifier).wstring().c_str()));

    {
      qlx::testing::ScriptedMessageBoxes boxes;
      boxes.Expect(kFilesInUseTitle, MbAnswer::Ok);
      const InstallReport again = RunInstallation(setupFolder.string(), choices, env);
      EXPECT_EQ(again.outcome, InstallOutcome::EndedBeforeLog);
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text, FilesInUseText("    " + verifier + "\n"));
      EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Error);
    }
    // The real program, unattended: the same message on standard error, a
    // non-zero exit, and nothing written either.
#ifdef QLX_SETUP_BUILT
    const std::string setup = qlx::testing::BuiltProgram("setup");
    {
      ASSERT_TRUE(CopyFileW(qlx::testing::PathOfUtf8(setup).wstring().c_str(),
                            (setupFolder / "setup.exe").wstring().c_str(), FALSE));
      const qlx::testing::ProgramRun run =
          qlx::testing::RunProgram({(setupFolder / "setup.exe").string(), "--unattended", "--dir", choices.installFolder});
      EXPECT_EQ(run.exitCode, 2) << run.err;
      EXPECT_NE(run.err.find(kFilesInUseTitle), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(verifier), std::string::npos) << run.err;
    }
#endif
    // The old installation is as it was: its files, its log and its entry.
    EXPECT_EQ(FilesOf(choices.installFolder), before);
    EXPECT_EQ(Registry::GetString(RootKey::HKLM, kEntry, "UninstallString"), command);
  }
  // Once the verifier has ended, the same setup replaces it.
  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    EXPECT_EQ(RunInstallation(setupFolder.string(), choices, env).outcome, InstallOutcome::Complete);
  }
  EXPECT_EQ(qlx::testing::ReadFileBytes(qlx::testing::PathOfUtf8(verifier)), testing::SampleMembers()[0].data);
  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(MbAnswer::Yes);
    boxes.Expect(MbAnswer::Yes);
    EXPECT_EQ(RunUninstaller(first.logPath, std::chrono::milliseconds(0)), 0);
  }
  if (!first.uninstallerFolder.empty()) platform::DeleteFile(first.uninstallerFolder + "UninstallQLX.exe");
}

// Started from the old program file after the check, while its new copy is
// being unpacked (the old one already renamed aside): the installation
// completes around it, and its log lists the file the old program still
// runs from, so that the uninstaller removes it once that program has ended.
class StartsTheOldProgram : public ExtractProgress {
 public:
  explicit StartsTheOldProgram(std::string aside) : aside_(std::move(aside)) {}
  void Open(const std::string&, const std::string&) override {}
  void SetCurrent(const std::string& text) override {
    if (!running_ && text.find("qlcheck.exe") != std::string::npos) running_.emplace(aside_);
  }
  void SetPosition(int, std::int64_t) override {}
  void HandleMessages() override {}
  void Close() override {}
  std::optional<RunningProgram> running_;

 private:
  std::string aside_;
};

TEST(InstallerOnWindows, AnOldProgramStartedDuringTheInstallationIsListedForTheUninstaller) {
  qlx::testing::ScopedRegistryFolder registry;
  const ShellFolders shell;
  const fs::path setupFolder = testing::MakeSetupFolder();
  SetupChoices choices;
  InstallEnvironment env;
  InstallReport first;
  std::string verifier;
  InstallWithAVerifierThatRuns(setupFolder, choices, env, first, verifier);
  if (HasFatalFailure()) return;
  const std::string aside = verifier + kReplacedSuffix;
  StartsTheOldProgram progress(aside);
  env.progress = &progress;
  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    EXPECT_EQ(RunInstallation(setupFolder.string(), choices, env).outcome, InstallOutcome::Complete);
  }
  ASSERT_TRUE(progress.running_.has_value());
  EXPECT_TRUE(progress.running_->Running());
  EXPECT_TRUE(PathThere(aside));
  EXPECT_EQ(qlx::testing::ReadFileBytes(qlx::testing::PathOfUtf8(verifier)), testing::SampleMembers()[0].data);
  const std::vector<std::string> log = testing::LogLines(first.logPath);
  EXPECT_EQ(std::count(log.begin(), log.end(), "File:" + aside), 1) << aside;
  progress.running_.reset();

  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(MbAnswer::Yes);
    boxes.Expect(MbAnswer::Yes);
    EXPECT_EQ(RunUninstaller(first.logPath, std::chrono::milliseconds(0)), 0);
  }
  EXPECT_FALSE(PathThere(aside));
  EXPECT_FALSE(PathThere(verifier));
  if (!first.uninstallerFolder.empty()) platform::DeleteFile(first.uninstallerFolder + "UninstallQLX.exe");
}

}  // namespace
}  // namespace qlx::setup
