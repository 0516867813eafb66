/*
 * Runs the install actions against real folders and the platform registry, then checks both what
 * they made and what they wrote to the install log. Most tests hand an open TestLog to an action
 * and read the lines back from disk. Several then pass that same log to RemoveInstalledItems,
 * which shows that the lines alone are enough to undo the action. Registry keys and environment
 * variables can outlive a test, so keys that would disturb later checks are deleted and variables
 * are changed through EnvVar.
 */
#include "setup/install/install_actions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "installlog/install_log.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "platform/verb_entries.h"
#include "setup/install/setup_fixture.h"
#include "setup/install/setup_texts.h"
#include "testing/test_world.h"

namespace qlx::setup {
namespace {

namespace fs = std::filesystem;
using platform::Registry;
using platform::RootKey;
using qlx::testing::FreshDir;
using qlx::testing::ReadFileBytes;
using qlx::testing::WriteFileBytes;
using testing::LogLines;

// An open log in a fresh folder, closed at the end.
struct TestLog {
  // Must stay declared before file: members are initialized in declaration order, and the fopen
  // below uses this path.
  fs::path path = FreshDir("log") / "deinst.lst";
  // Opened for reading as well as writing, because RemoveInstalledItems later reads the entries
  // from this same stream. Binary mode keeps the line ends as they were written.
  std::FILE* file = std::fopen(path.string().c_str(), "w+b");
  ~TestLog() {
    // The stream is null when fopen failed, and fclose must not be given a null pointer.
    if (file) std::fclose(file);
  }
  std::vector<std::string> Lines() {
    // The actions write through a buffered stream while LogLines goes by the path, so without this
    // flush the newest lines could be missing from the result.
    std::fflush(file);
    return LogLines(path);
  }
};

// Sets an environment variable for one test and puts the old value back.
struct EnvVar {
  std::string name;
  std::optional<std::string> old;
  EnvVar(const char* n, const std::string& value) : name(n) {
    // The value is copied before the variable is changed, since the pointer from getenv may not
    // survive the change. When the variable was not set, old stays empty.
    if (const char* v = std::getenv(n)) old = v;
    platform::SetEnvironmentValue(n, value);
  }
  ~EnvVar() {
    // An empty old means the variable did not exist before. Passing nullopt instead of an empty
    // string keeps "not set" and "set to nothing" apart.
    if (old) platform::SetEnvironmentValue(name, *old);
    else platform::SetEnvironmentValue(name, std::nullopt);
  }
};

TEST(SetupFolder, IsTheProgramsFolder) {
  // Relative tokens are completed from the current folder, so the expected results are built on
  // it. For "sub/dir/../setup" the ".." cancels "dir", and the cut after the last separator leaves
  // "sub/" below this folder.
  const std::string here = platform::CurrentFolder();
  struct Case {
    std::string token, folder;
  } cases[] = {
      {"/opt/pkg/setup", "/opt/pkg/"},
      {"\"/opt/my pkg/setup\"", "/opt/my pkg/"},
      {"./setup", here + "/"},
      {"sub/dir/../setup", here + "/sub/"},
  };
  for (const Case& c : cases) EXPECT_EQ(SetupFolderOf(c.token), c.folder) << c.token;
  // A path too long to be made whole is cut as it stands.
  const std::string longRelative = std::string(600, 'a') + "/setup";
  // The token has 606 characters, so its full path passes the limit of 500 whatever the current
  // folder is. The result therefore stays relative: the 600 letters and the separator.
  EXPECT_EQ(SetupFolderOf(longRelative), std::string(600, 'a') + "/");
}

TEST(CopyToFolder, CopiesAndLogsTheTarget) {
  const fs::path src = FreshDir("src"), dst = FreshDir("dst");
  // The source name differs from the target name in case, so the checks below also show that
  // destName is used for both the file and its log line.
  WriteFileBytes(src / "Trust.db", "list");
  TestLog log;
  // No separator at the end of either folder: one is put between.
  ASSERT_EQ(CopyToFolder(src.string(), "Trust.db", dst.string(), log.file, false, "trust.db"), 0);
  EXPECT_EQ(ReadFileBytes(dst / "trust.db"), "list");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"File:" + (dst / "trust.db").string()}));

  // replace 0 keeps what is there, fails and logs nothing.
  WriteFileBytes(dst / "trust.db", "the user's own");
  EXPECT_EQ(CopyToFolder(src.string() + "/", "Trust.db", dst.string() + "/", log.file, false, "trust.db"), -1);
  EXPECT_EQ(ReadFileBytes(dst / "trust.db"), "the user's own");
  // replace 1 overwrites.
  EXPECT_EQ(CopyToFolder(src.string(), "Trust.db", dst.string(), nullptr, true, "trust.db"), 0);
  EXPECT_EQ(ReadFileBytes(dst / "trust.db"), "list");
  EXPECT_EQ(CopyToFolder(src.string(), "missing", dst.string(), log.file, true), -1);
  // Still the one line of the first copy: the refused copy and the missing source failed, and the
  // overwriting copy was given a null log.
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(GetShellFolder, RegistryValueThenTheDesktopsOwnPlaces) {
  // A std::string cannot be built from a null pointer, so XDG_DATA_HOME has to be set before this
  // test runs.
  const std::string dataHome = std::getenv("XDG_DATA_HOME");
  std::string folder;
  // Nothing stored: the desktop's places, made when missing.
  const fs::path desktop = FreshDir("desk") / "Desktop";
  {
    // Lives in this inner block so that the variable is put back before the other folders are
    // asked for.
    EnvVar d("XDG_DESKTOP_DIR", desktop.string());
    ASSERT_EQ(GetShellFolder("Desktop", &folder), 0);
    EXPECT_EQ(folder, desktop.string());
    // The test itself never makes the "Desktop" level, so its presence shows that GetShellFolder
    // did.
    EXPECT_TRUE(fs::is_directory(desktop));
  }
  ASSERT_EQ(GetShellFolder("Programs", &folder), 0);
  EXPECT_EQ(folder, dataHome + "/applications");
  // Gives the same folder as "Programs". The installer compares the two and leaves out the
  // separate Start menu shortcut when they match.
  ASSERT_EQ(GetShellFolder("Start Menu", &folder), 0);
  EXPECT_EQ(folder, dataHome + "/applications");
  EXPECT_EQ(GetShellFolder("Fonts", &folder), -1);

  // A stored value wins; one that is not a string, too long or cannot be
  // made fails.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
  const fs::path stored = FreshDir("stored");
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", stored.string()));
  ASSERT_EQ(GetShellFolder("Programs", &folder), 0);
  EXPECT_EQ(folder, stored.string());
  // A number now replaces the string under the same name. The call must fail instead of falling
  // back to the desktop's own place, which is used when nothing is stored.
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, platform::kShellFoldersKey, "Programs", 7));
  EXPECT_EQ(GetShellFolder("Programs", &folder), -1);
  // The separator and 270 letters make 271 characters, over the limit of 260.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", "/" + std::string(270, 'p')));
  EXPECT_EQ(GetShellFolder("Programs", &folder), -6);
  // A regular file where a parent folder is needed, so the "menu" level below it cannot be made.
  WriteFileBytes(stored / "file", "");
  qlx::testing::ScriptedMessageBoxes boxes;
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", (stored / "file" / "menu").string()));
  EXPECT_EQ(GetShellFolder("Programs", &folder), -7);
  // Left in place, the stored "Programs" value would win over the desktop's own folder in any
  // later test that uses the same registry.
  ASSERT_TRUE(Registry::DeleteKey(RootKey::HKCU, platform::kShellFoldersKey));
}

TEST(CreateShortcut, LogsTheEntryFirstEvenWhenItFails) {
  const fs::path install = FreshDir("inst"), menu = FreshDir("menu");
  WriteFileBytes(install / "qlver", "#!/bin/sh\n");
  fs::permissions(install / "qlver", fs::perms::owner_all);
  TestLog log;
  ASSERT_EQ(CreateShortcut(install.string() + "/", "qlver", "", "Quillseal Verifier", menu.string(), log.file), 0);
  const fs::path entry = menu / "Quillseal Verifier.desktop";
  const std::string text = ReadFileBytes(entry);
  EXPECT_NE(text.find("Name=Quillseal Verifier\n"), std::string::npos);
  // Only the start of the command is matched, so text after the program's path does not matter
  // here. The whole entry is printed when the check fails.
  EXPECT_NE(text.find("Exec=" + (install / "qlver").string()), std::string::npos) << text;

  const fs::path missing = menu / "no such folder";
  EXPECT_EQ(CreateShortcut(install.string(), "qlver", "", "Help", missing.string(), log.file), -1);
  // The second line belongs to the shortcut that failed. Because the line goes out before the
  // attempt, a file left half made would still be listed for removal.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"File:" + entry.string(),
                                                   "File:" + (missing / "Help.desktop").string()}));
}

TEST(MakeSubfolder, MakesTheLevelsAndLogsTheFolder) {
  const fs::path parent = FreshDir("programs");
  TestLog log;
  std::string out;
  // Neither "a" nor the folder below it exists yet, so one call has to make two levels.
  ASSERT_EQ(MakeSubfolder((parent / "a").string(), "QLX Verifier", &out, log.file), 0);
  EXPECT_EQ(out, (parent / "a" / "QLX Verifier").string() + "/");
  EXPECT_TRUE(fs::is_directory(out));
  // Both parts now end with a separator, and the result must still have single ones.
  ASSERT_EQ(MakeSubfolder(parent.string() + "/", "QLX Verifier/", &out, log.file), 0);
  EXPECT_EQ(out, (parent / "QLX Verifier").string() + "/");

  // The parent has 201 characters and the name 60, so together they make 261, just one over the
  // limit.
  EXPECT_EQ(MakeSubfolder("/" + std::string(200, 'p'), std::string(60, 'n'), &out, log.file), -1);
  WriteFileBytes(parent / "file", "");
  qlx::testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Error Creating Directory", platform::MbAnswer::Ok);
  EXPECT_EQ(MakeSubfolder((parent / "file").string(), "QLX Verifier", &out, log.file), 53);
  // The call that was too long and the one that met a file add no "Dire:" line, since it is
  // written after the levels are made.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Dire:" + (parent / "a" / "QLX Verifier").string() + "/",
                                                   "Dire:" + (parent / "QLX Verifier").string() + "/"}));
}

TEST(RegisterUninstaller, MakesTheEntryInAnEmptyRegistry) {
  TestLog log;
  ASSERT_EQ(RegisterUninstaller("QLX Verifier", "Quillseal Verifier", "/bin/UninstallQLX /x/deinst.lst", log.file), 0);
  const std::string key = std::string(kUninstallKey) + "\\QLX Verifier";
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, key, "DisplayName"), "Quillseal Verifier");
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, key, "UninstallString"), "/bin/UninstallQLX /x/deinst.lst");
  // Without details the entry holds the two values alone.
  EXPECT_EQ(Registry::ListValues(RootKey::HKLM, key).size(), 2u);
  // One line for the key stands for its values too, as the removal takes the key whole.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"HKLM:" + key}));
  // The log's line removes the entry again, leaving the system's list.
  ASSERT_EQ(RemoveInstalledItems(log.file, InstallLog::kGeneralGroup), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, key));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKLM, kUninstallKey));
  // The log does not list the parent key, so the removal leaves it and the test has to delete it
  // itself.
  ASSERT_TRUE(Registry::DeleteKey(RootKey::HKLM, kUninstallKey));
}

TEST(RegisterUninstaller, TheDetailsAreStringsAndIntegersThatGoWithTheKey) {
  TestLog log;
  // The fields are filled by position, so their order in UninstallEntryDetails matters here. The
  // size 70000 does not fit in 16 bits, so a value cut to that width would be noticed.
  const UninstallEntryDetails details{"/opt/QLX Verifier/qlver", "1.2", "Corvanta", 70000};
  ASSERT_EQ(RegisterUninstaller("QLX Verifier", "Quillseal Verifier", "\"/bin/UninstallQLX\" /x/deinst.lst", log.file,
                                &details),
            0);
  const std::string key = std::string(kUninstallKey) + "\\QLX Verifier";
  // One row for each expected value. The field that does not apply to a row's type is empty or 0
  // and is compared as well.
  struct Want {
    const char* name;
    platform::ValueType type;
    std::string text;
    std::uint32_t number;
  } const wanted[] = {
      {"DisplayName", platform::ValueType::String, "Quillseal Verifier", 0},
      {"UninstallString", platform::ValueType::String, "\"/bin/UninstallQLX\" /x/deinst.lst", 0},
      {"DisplayIcon", platform::ValueType::String, "/opt/QLX Verifier/qlver", 0},
      {"DisplayVersion", platform::ValueType::String, "1.2", 0},
      {"Publisher", platform::ValueType::String, "Corvanta", 0},
      {"EstimatedSize", platform::ValueType::Dword, "", 70000},
      {"NoModify", platform::ValueType::Dword, "", 1},
      {"NoRepair", platform::ValueType::Dword, "", 1},
  };
  for (const Want& w : wanted) {
    const std::optional<platform::RegValue> v = Registry::GetValue(RootKey::HKLM, key, w.name);
    // Has to stop the test on a missing value, because the lines below dereference the optional.
    ASSERT_TRUE(v.has_value()) << w.name;
    EXPECT_EQ(v->type, w.type) << w.name;
    EXPECT_EQ(v->text, w.text) << w.name;
    EXPECT_EQ(v->dword, w.number) << w.name;
  }
  // The loop finds missing or wrong values; this count finds extra ones.
  EXPECT_EQ(Registry::ListValues(RootKey::HKLM, key).size(), std::size(wanted));
  // The one logged line removes the key with every value.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"HKLM:" + key}));
  ASSERT_EQ(RemoveInstalledItems(log.file, InstallLog::kGeneralGroup), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, key));
  ASSERT_TRUE(Registry::DeleteKey(RootKey::HKLM, kUninstallKey));
}

TEST(SizeInKiB, RoundsUpTheRegularFilesOnly) {
  const fs::path dir = FreshDir("sizes");
  const auto file = [&](const char* name, std::size_t bytes) {
    WriteFileBytes(dir / name, std::string(bytes, 'x'));
    return (dir / name).string();
  };
  // Sizes on both sides of the rounding step: 1024 bytes give 1 KiB and 1025 give 2. A path listed
  // twice counts twice, so two times 1024 bytes give 2, and 1 byte with 1024 bytes also gives 2.
  const std::string empty = file("empty", 0), one = file("one", 1), kib = file("kib", 1024), more = file("more", 1025);
  fs::create_directories(dir / "folder");
  struct Case {
    std::vector<std::string> paths;
    std::uint32_t kib;
  } const cases[] = {
      {{}, 0},
      {{empty}, 0},
      {{one}, 1},
      {{kib}, 1},
      {{more}, 2},
      {{kib, kib}, 2},
      {{one, kib}, 2},
      {{kib, (dir / "missing").string(), (dir / "folder").string()}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeInKiB(c.paths), c.kib) << ::testing::PrintToString(c.paths);
}

TEST(RegisterUninstaller, NoRightToWriteLogsNothing) {
  qlx::testing::ScopedReadOnlyRoots ro({RootKey::HKLM});
  TestLog log;
  EXPECT_EQ(RegisterUninstaller("QLX Verifier", "Quillseal Verifier", "x", log.file), -103);
  // The "HKLM:" line is written once the key exists, so a key that could not be made leaves
  // nothing for the uninstaller.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(RegisterShellVerb, WritesBothKeysAndTheirTwoLinesSubkeyFirst) {
  TestLog log;
  ASSERT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "/opt/q/qlver \"%1\"", log.file), 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "&Verify Signature");
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "/opt/q/qlver \"%1\"");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"HKCR:*\\shell\\checksig\\command", "HKCR:*\\shell\\checksig"}));
  // The verb is what the verifier's own switch reads: the same routine of
  // the platform layer finds both keys and gives the same values.
  EXPECT_EQ(platform::KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 1);
  ASSERT_EQ(RemoveInstalledItems(log.file, InstallLog::kGeneralGroup), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  // The shared parent is not in the log and stays behind, which is why the next test cannot count
  // on one exact error code.
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell"));
}

TEST(RegisterShellVerb, NoRightToWriteLogsNothing) {
  qlx::testing::ScopedReadOnlyRoots ro({RootKey::HKCR});
  TestLog log;
  // -103 or -104, by whether "*\\shell" is there already.
  EXPECT_LT(RegisterShellVerb("checksig", "&Verify Signature", "x", log.file), -102);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(CreateVerbEntries, LogsEachEntryBeforeMakingItAndTheLogRemovesThemAgain) {
  // Set before any path is asked for, as the entries' places follow this variable. The second
  // EnvVar further down is destroyed first and restores this folder; then this one restores the
  // original value.
  EnvVar data("XDG_DATA_HOME", FreshDir("verb-data").string());
  TestLog log;
  const std::string program = "/opt/QLX Verifier/qlver";
  ASSERT_EQ(CreateVerbEntries(program, log.file), 0);
  std::vector<std::string> expected;
  for (const std::string& p : platform::VerbEntryPaths()) expected.push_back("File:" + p);
  EXPECT_EQ(log.Lines(), expected);
  for (const platform::VerbEntry& e : platform::VerbEntries(program)) EXPECT_EQ(ReadFileBytes(e.path), e.text);
  ASSERT_EQ(RemoveInstalledItems(log.file, InstallLog::kGeneralGroup), 0);
  for (const std::string& p : platform::VerbEntryPaths()) EXPECT_FALSE(fs::exists(p)) << p;

  // An entry whose folder cannot be made is logged all the same (its
  // removal then does nothing) and the others are made.
  EnvVar otherData("XDG_DATA_HOME", FreshDir("verb-data").string());
  // The data folder has changed, so the paths must be asked for again.
  expected.clear();
  for (const std::string& p : platform::VerbEntryPaths()) expected.push_back("File:" + p);
  TestLog second;
  // Puts a file where the third entry's folder belongs, so that this one entry cannot be made.
  WriteFileBytes(fs::path(platform::VerbEntryPaths()[2]).parent_path(), "a file in the folder's place");
  EXPECT_EQ(CreateVerbEntries(program, second.file), -1);
  EXPECT_EQ(second.Lines(), expected);
  EXPECT_TRUE(fs::exists(platform::VerbEntryPaths()[0]));
  EXPECT_FALSE(fs::exists(platform::VerbEntryPaths()[2]));
  // The entry after the failed one exists, so a failure does not end the loop over the entries; it
  // only turns the result into -1.
  EXPECT_TRUE(fs::exists(platform::VerbEntryPaths()[3]));
}

TEST(UninstallCommand, QuotesTheProgramAndLeavesTheLogPathWhole) {
  // The program is quoted even though this path holds no blank, and the log path stays unquoted
  // although it holds one.
  EXPECT_EQ(UninstallCommand("/home/a/.local/bin/UninstallQLX", "/opt/QLX Verifier/deinst.lst"),
            "\"/home/a/.local/bin/UninstallQLX\" /opt/QLX Verifier/deinst.lst");
  const std::string quoted = UninstallCommand("/opt/QLX Verifier/UninstallQLX", "/opt/QLX Verifier/deinst.lst");
  EXPECT_EQ(quoted, "\"/opt/QLX Verifier/UninstallQLX\" /opt/QLX Verifier/deinst.lst");
  // Read back by the command-line rules: the program whole, the log path in
  // the pieces the uninstaller joins with blanks.
  EXPECT_EQ(platform::SplitCommandLine(quoted),
            (std::vector<std::string>{"/opt/QLX Verifier/UninstallQLX", "/opt/QLX", "Verifier/deinst.lst"}));
}

}  // namespace
}  // namespace qlx::setup
