/*
 * Runs whole installations into fresh folders and compares what they leave behind with exact
 * expectations: log lines, file bytes, registry values, desktop entries and the message boxes
 * shown. The fixture prepares the shell folders, the setup folder and the wizard's choices; a test
 * changes one circumstance, scripts the answers to the boxes it expects and then calls Install,
 * which reads that state at the moment of the call. FullLog is the common reference, and tests of
 * partial installations cut or insert lines in it by position. Failing runs are checked for what
 * they take back, and some tests hand the finished log to RemoveInstalledItems to see that an
 * uninstall can work from it.
 */
#include "setup/install/installer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "installlog/install_log.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/scripted_messagebox.h"
#include "platform/verb_entries.h"
#include "setup/install/setup_fixture.h"
#include "setup/install/setup_texts.h"
#include "setup/zip/ziparchive.h"
#include "testing/test_world.h"
#include "qlx_settings.h"

namespace qlx::setup {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::Registry;
using platform::RootKey;
using qlx::testing::FreshDir;
using qlx::testing::ReadFileBytes;
using qlx::testing::ScriptedMessageBoxes;
using qlx::testing::WriteFileBytes;
using testing::LogLines;
using testing::MakeSetupFolder;

// Path of the uninstall key without its root, so that it serves both the registry calls under HKLM
// and, with "HKLM:" put before it, the log line. The key is named "QLX Verifier", while the name
// shown to the user is "Quillseal Verifier".
const std::string kUninstallEntry = std::string(kUninstallKey) + "\\QLX Verifier";

// One installation in a fresh folder, with the shell folders of this world
// emptied before and the registry keys removed after.
class InstallerTest : public ::testing::Test {
 protected:
  // Desktop and Applications are emptied but not made again, so an installation that writes there
  // has to create them itself.
  void SetUp() override {
    fs::remove_all(Desktop());
    fs::remove_all(Applications());
    // Some of the verb's files lie under kio, nemo and nautilus, outside Applications, so removing
    // that folder alone would leave them for the next test to find.
    platform::RemoveVerbEntries();
    fs::remove_all(Windows());
    // The Windows folder must exist here: without it the uninstaller goes into the installation
    // folder, and the paths expected for a normal run would be wrong.
    fs::create_directories(Windows());
    setupFolder = MakeSetupFolder();
    // The path ends in a slash because In() and the log lines append names to it directly. The
    // blank in the folder's name is useful too: it shows whether command lines are quoted where
    // they need to be.
    choices.installFolder = (FreshDir("install") / "QLX Verifier").string() + "/";
    // Without this a rollback would pause for the default 500 ms between closing the log and
    // deleting it.
    env.settle = std::chrono::milliseconds(0);
    env.openFolder = [this](const std::string& f) { opened.push_back(f); };
  }
  void TearDown() override {
    // The subkey goes before its parent, the same order in which the log lists the two.
    for (const char* k : {"*\\shell\\checksig\\command", "*\\shell\\checksig"}) Registry::DeleteKey(RootKey::HKCR, k);
    Registry::DeleteKey(RootKey::HKLM, kUninstallEntry);
    // Some tests redirect "Programs" or "Desktop" through this key; left in place, the redirection
    // would carry over into the tests that follow.
    Registry::DeleteKey(RootKey::HKCU, platform::kShellFoldersKey);
  }
  // The environment variables read by these helpers have to be set before a test starts, since a
  // path or string must not be built from the null pointer getenv returns for an unset name.
  static fs::path Desktop() { return std::getenv("XDG_DESKTOP_DIR"); }
  static fs::path Applications() { return fs::path(std::getenv("XDG_DATA_HOME")) / "applications"; }
  static std::string DataHome(const std::string& tail) { return std::string(std::getenv("XDG_DATA_HOME")) + "/" + tail; }
  static fs::path Windows() { return std::getenv("QLX_WINDOWS_DIR"); }
  // The path keeps its final slash, so parent_path() on it drops just that slash: "/t/QLX
  // Verifier/" gives "/t/QLX Verifier", the installation folder itself and not the folder above
  // it.
  fs::path Folder() const { return choices.installFolder; }
  std::string In(const std::string& name) const { return choices.installFolder + name; }
  std::string LogPath() const { return In("deinst.lst"); }

  // Reads the fields anew at each call, so a test can change the archive or the folder between two
  // calls and so play a second installation.
  InstallReport Install() { return RunInstallation(setupFolder.string(), choices, env); }

  // What a complete installation with both options writes, in order.
  std::vector<std::string> FullLog(const std::string& uninstallerFolder) const {
    // Tests address these lines by index, so a line added or moved here shifts their numbers: 0 is
    // the name, 1 to 5 the files, 6 the uninstall key, 7 to 12 the verb, 13 the desktop shortcut,
    // 14 the submenu folder, 15 to 18 its entries and 19 to 22 the user's settings.
    const std::string menu = (Applications() / "QLX Verifier").string() + "/";
    // Subkeys stand before their parents, both for the verb and for the settings, so a reader
    // going from top to bottom meets the inner key first. The folder help has no line, although a
    // file in it does.
    return {
        "Name:Quillseal Verifier",
        "File:" + In("qlver"),
        "File:" + In("qlcheck"),
        "File:" + In("ReadMe.txt"),
        "File:" + In("help/index.html"),
        "File:" + In("trust.db"),
        "HKLM:" + kUninstallEntry,
        "HKCR:*\\shell\\checksig\\command",
        "HKCR:*\\shell\\checksig",
        "File:" + (Applications() / "quillseal-verify-signature.desktop").string(),
        "File:" + DataHome("kio/servicemenus/quillseal-verify-signature.desktop"),
        "File:" + DataHome("nemo/actions/quillseal-verify-signature.nemo_action"),
        "File:" + DataHome("nautilus/scripts/Verify Signature"),
        "File:" + (Desktop() / "Quillseal Verifier.desktop").string(),
        // No Start-menu item of its own: here the Start menu is the Programs
        // menu, where the submenu's first entry is that item.
        "Dire:" + menu,
        "File:" + menu + "Quillseal Verifier.desktop",
        "File:" + menu + "Quillseal Verifier ReadMe.desktop",
        "File:" + menu + "Quillseal Verifier Help.desktop",
        "File:" + menu + "Uninstall Quillseal Verifier.desktop",
        "UKCU:Software\\Corvanta\\QLX Verifier\\QLVER\\Recent File List",
        "UKCU:Software\\Corvanta\\QLX Verifier\\QLVER\\QLX Verifier",
        "UKCU:Software\\Corvanta\\QLX Verifier\\QLVER",
        "UKCU:Software\\Corvanta\\QLX Verifier",
    };
    (void)uninstallerFolder;
  }

  // Every "File:" path of the log is gone, the log too.
  void ExpectRolledBack(const std::vector<std::string>& lines) const {
    // Looks at "File:" lines alone; folders and registry keys need checks of their own in the
    // test. Callers may pass lines the run never got as far as writing, since a file that was
    // never made passes as well as one that was removed.
    for (const std::string& line : lines) {
      if (line.rfind("File:", 0) == 0) {
        EXPECT_FALSE(fs::exists(line.substr(5))) << line;
      }
    }
    EXPECT_FALSE(fs::exists(LogPath()));
  }

  // The folder the installation is run from; tests that need another archive replace it with a new
  // one from MakeSetupFolder.
  fs::path setupFolder;
  SetupChoices choices;
  InstallEnvironment env;
  // Folders the installation asked to have opened, in order. It has to stay empty when a run is
  // rolled back or makes no submenu.
  std::vector<std::string> opened;
};

TEST_F(InstallerTest, CompleteInstallationWritesEverythingAndItsLogInOrder) {
  // The script must be in place before Install runs, since it supplies the answers. Expect names
  // the title of the next box and the answer it gets; Shown keeps what appeared, for checks of
  // text, buttons and icon.
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  const InstallReport r = Install();
  ASSERT_EQ(r.outcome, InstallOutcome::Complete);
  EXPECT_EQ(boxes.Shown().back().text, kCompleteText);
  EXPECT_EQ(boxes.Shown().back().icon, platform::MbIcon::None);

  // Compares the whole list, so a missing, additional or misplaced line fails the test.
  EXPECT_EQ(LogLines(LogPath()), FullLog(Windows().string() + "/"));
  EXPECT_EQ(ReadFileBytes(In("ReadMe.txt")), "Read me first.\r\n");
  // The length is given because a string built from the literal alone would end at its first zero
  // byte and be empty.
  EXPECT_EQ(ReadFileBytes(In("trust.db")), std::string("\0\0", 2));
  EXPECT_EQ(access(In("qlver").c_str(), X_OK), 0) << "the installed verifier must be runnable";
  EXPECT_EQ(access(In("qlcheck").c_str(), X_OK), 0);
  EXPECT_EQ(ReadFileBytes(Windows() / "UninstallQLX"), ReadFileBytes(setupFolder / "UninstallQLX"));
  EXPECT_EQ(r.uninstallerFolder, Windows().string() + "/");

  const std::string uninstaller = (Windows() / "UninstallQLX").string();
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "DisplayName"), "Quillseal Verifier");
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "UninstallString"),
            "\"" + uninstaller + "\" " + LogPath());
  // What the list of installed programs shows beside the name.
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "DisplayIcon"), In("qlver"));
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "DisplayVersion"), QLX_VERSION_TEXT);
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "Publisher"), "Corvanta");
  // The uninstaller lies outside the installation folder in this test, so its size is added by
  // hand before the walk. The log is left out of the sum, as it is in the registered size.
  std::uintmax_t bytes = fs::file_size(Windows() / "UninstallQLX");
  for (const auto& e : fs::recursive_directory_iterator(Folder()))
    if (e.is_regular_file() && e.path().filename() != "deinst.lst") bytes += e.file_size();
  // The size is in units of 1024 bytes, rounded up: 1024 bytes give 2047 / 1024 = 1, and 1025
  // bytes give 2048 / 1024 = 2.
  EXPECT_EQ(Registry::GetDword(RootKey::HKLM, kUninstallEntry, "EstimatedSize"), (bytes + 1023) / 1024);
  EXPECT_EQ(Registry::GetDword(RootKey::HKLM, kUninstallEntry, "NoModify"), 1u);
  EXPECT_EQ(Registry::GetDword(RootKey::HKLM, kUninstallEntry, "NoRepair"), 1u);
  // An empty value name means the key's default value, which holds the caption for a verb and the
  // command line for its command subkey.
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "&Verify Signature");
  // Both parts are quoted, the program because its folder holds a blank, and the placeholder for
  // the chosen file because that file's path may hold one.
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "\"" + In("qlver") + "\" \"%1\"");
  // The verb is visible in the file managers too, and starts this verifier.
  for (const platform::VerbEntry& e : platform::VerbEntries(In("qlver"))) EXPECT_EQ(ReadFileBytes(e.path), e.text) << e.path;

  const fs::path menu = Applications() / "QLX Verifier";
  const std::string uninstallEntry = ReadFileBytes(menu / "Uninstall Quillseal Verifier.desktop");
  // The blank at the end of the search text makes sure that the program's path stops there and an
  // argument follows, so a longer file name would not match.
  EXPECT_NE(uninstallEntry.find("Exec=" + uninstaller + " "), std::string::npos) << uninstallEntry;
  EXPECT_NE(ReadFileBytes(menu / "Quillseal Verifier Help.desktop").find(In("help/index.html")), std::string::npos);
  EXPECT_NE(ReadFileBytes(menu / "Quillseal Verifier ReadMe.desktop").find(In("ReadMe.txt")), std::string::npos);
  // One call with the submenu's folder, spelled with its final slash as in the log's "Dire:" line.
  EXPECT_EQ(opened, (std::vector<std::string>{menu.string() + "/"}));
}

TEST_F(InstallerTest, ATrustedListAlreadyThereStaysAndIsNotLogged) {
  // The text differs from the two zero bytes of the supplied list, so an overwrite would show.
  // Unlike a file that bears the name of an archive member, this one raises no question: the
  // completion box is the only one scripted.
  WriteFileBytes(In("trust.db"), "the user's list");
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  EXPECT_EQ(ReadFileBytes(In("trust.db")), "the user's list");
  std::vector<std::string> expected = FullLog("");
  // Removal works from the log, so leaving out this line is what keeps the user's list through a
  // rollback or an uninstall.
  std::erase(expected, "File:" + In("trust.db"));
  EXPECT_EQ(LogLines(LogPath()), expected);
}

TEST_F(InstallerTest, BothOptionsOffMakesOnlyTheSubmenu) {
  choices.desktopOption = choices.startMenuOption = 0;
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  std::vector<std::string> expected = FullLog("");
  // Takes out index 13 alone, the desktop shortcut. Turning off the Start menu option costs no
  // line, because with a submenu present there is no separate Start menu item to begin with.
  expected.erase(expected.begin() + 13, expected.begin() + 14);
  EXPECT_EQ(LogLines(LogPath()), expected);
  EXPECT_FALSE(fs::exists(Desktop() / "Quillseal Verifier.desktop"));
  EXPECT_FALSE(fs::exists(Applications() / "Quillseal Verifier.desktop"));
}

TEST_F(InstallerTest, ADamagedArchiveIsRolledBack) {
  // The last member's data is changed after its CRC was taken.
  std::string zip = ReadFileBytes(setupFolder / "data1.qlz");
  // The text can be found because this member's data stand uncompressed in the archive. Changing
  // one letter keeps the length and all offsets, so nothing but the checksum can fail.
  const std::size_t at = zip.find("<html>");
  // Needed before the write below: npos + 1 wraps to 0, and the first byte of the archive would be
  // changed instead.
  ASSERT_NE(at, std::string::npos);
  zip[at + 1] = 'H';
  WriteFileBytes(setupFolder / "data1.qlz", zip);

  ScriptedMessageBoxes boxes;
  // Two boxes in this order: first the one for the member, then the one for the rollback, which
  // repeats the member's name and the reason.
  boxes.Expect("CRC check error!", MbAnswer::Ok);
  boxes.Expect(kRollbackTitle, MbAnswer::Ok);
  const InstallReport r = Install();
  EXPECT_EQ(r.outcome, InstallOutcome::RolledBack);
  EXPECT_EQ(boxes.Shown().back().text,
            std::string(kRollbackText) + "\n\nhelp/index.html: its CRC-32 does not match: its data are damaged.");
  ExpectRolledBack(FullLog(""));
  // What the log never listed stays: the folders of the extraction.
  EXPECT_TRUE(fs::is_directory(Folder() / "help"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kUninstallEntry));
  EXPECT_TRUE(opened.empty());
}

// Archives that cannot be read whole, or that would not install the
// verifier: one message that names the archive, the member and the reason;
// nothing is written anywhere, not even the installation folder.
TEST_F(InstallerTest, UnsoundArchivesEndBeforeAnythingIsWritten) {
  using testing::Member;
  using testing::WorldOutside;
  // The additional member comes after the good ones, so a run that checked members only while
  // unpacking them would already have written files by the time it met the bad one.
  auto with = [](std::vector<Member> extra) {
    std::vector<Member> members = testing::SampleMembers();
    members.insert(members.end(), extra.begin(), extra.end());
    return members;
  };
  std::vector<Member> wrapped = testing::SampleMembers();  // 65541 members: the count says 5
  // The sample has 5 members, and 5 + 65536 = 65541. The 16-bit count in the end record keeps
  // 65541 mod 65536 = 5, which looks plausible until it is compared with the central directory.
  for (int i = 0; i < 65536; ++i) wrapped.emplace_back("more/" + std::to_string(i), "");
  std::vector<Member> noProgram = testing::SampleMembers();
  // The sample's first member is the verifier program qlver; other tests rely on that position too
  // when they change members[0].
  noProgram.erase(noProgram.begin());
  struct Case {
    const char* what;
    // Not the same as an empty list, which gives an archive that can be opened but has no members.
    std::optional<std::vector<Member>> members;  // none: no archive at all
    const char* title;
    std::string says;  // after the archive's path
  };
  // Where a member has four values, the third is its compression method and the fourth its flags,
  // of which the lowest bit marks encryption. The entry "qlver/" checks that a folder of the
  // program's name is not taken for the program.
  const std::vector<Case> cases = {
      {"a count wrapped at 16 bits", wrapped, kDamagedArchiveTitle,
       "its end record counts 5 files, but its central directory holds 65541"},
      {"an encrypted member", with({Member("secret.txt", "xxxx", 0, 1)}), kEncryptedTitle,
       "secret.txt: it is encrypted, which this setup program cannot read"},
      {"an unsupported method", with({Member("packed.bz2", "BZh9", 12)}), kUnknownMethodTitle,
       "packed.bz2: it is compressed by method 12; only stored (0) and Deflate (8) members can be read"},
      {"no verifier program", noProgram, kIncompleteArchiveTitle, "it does not hold the verifier program qlver"},
      {"a folder named as the program", std::vector<Member>{{"qlver/", ""}, {"qlver/x", "x"}}, kIncompleteArchiveTitle, "it does not hold the verifier program qlver"},
      {"no members", std::vector<Member>{}, kIncompleteArchiveTitle, "it holds no files"},
      {"folders only", std::vector<Member>{{"help/", ""}}, kIncompleteArchiveTitle, "it holds no files"},
      {"no archive", std::nullopt, kSetupTitle, "it cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    // The case without an archive starts from a complete setup folder and loses data1.qlz alone,
    // so nothing else can be the cause of the message.
    setupFolder = c.members ? MakeSetupFolder(*c.members) : MakeSetupFolder();
    if (!c.members) fs::remove(setupFolder / "data1.qlz");
    choices.installFolder = (FreshDir("install") / "QLX Verifier").string() + "/";
    // Taken after the setup folder was built and before the run, with both folders of this case
    // left out. The installation folder therefore needs its own check, made after the run by
    // testing that it does not exist.
    const auto before = WorldOutside({Folder().parent_path(), setupFolder});
    ScriptedMessageBoxes boxes;
    boxes.Expect(c.title, MbAnswer::Ok);
    EXPECT_EQ(Install().outcome, InstallOutcome::EndedBeforeLog) << c.what;
    // Exactly one box: with no log there is nothing to roll back, so no rollback message may
    // follow. The assertion also protects the index 0 used next.
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.what;
    EXPECT_EQ(boxes.Shown()[0].text, (setupFolder / "data1.qlz").string() + "\n" + c.says + ".\nNothing was installed.")
        << c.what;
    EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Error) << c.what;
    EXPECT_FALSE(fs::exists(Folder())) << c.what;
    EXPECT_EQ(WorldOutside({Folder().parent_path(), setupFolder}), before) << c.what;
  }
}

// Archives that fail while their files are written: the member's own message
// (where there is one), then "Installation Error", which names the member and
// the reason; everything written is removed again, nothing outside the
// folder changed.
TEST_F(InstallerTest, MembersThatFailAreNamedAndRolledBack) {
  using testing::Member;
  using testing::WorldOutside;
  struct Case {
    const char* what;
    std::vector<Member> members;  // after the sample members
    // Null for a failure that is reported in the rollback message alone, as with the name that is
    // too long.
    const char* firstBox;         // the member's own message, or none
    std::string says;             // "member: reason"
  };
  const std::string tail(300000, 'A');
  // The long name has 256 letters, one more than the 255 bytes usual file systems allow for a
  // single name. In the "res" case the order matters: the plain file has to be unpacked first, so
  // that it stands in the way when res/icon.png needs a folder of that name.
  const std::vector<Case> cases = {
      {"an overlap chain", testing::OverlapChain(20, tail), kDamagedArchiveTitle,
       "chain0: its compressed data end before their last block"},
      {"a short declared compressed size", {testing::ShortDeclaredMember("short.txt", tail)}, kDamagedArchiveTitle,
       "short.txt: its compressed data end before their last block"},
      {"a name too long for the file system", {Member("res/" + std::string(256, 'n'), "x")}, nullptr,
       "res/" + std::string(256, 'n') + ": it cannot be created: the name is too long for the file system"},
      {"a file where a folder must go", {Member("res", "a file"), Member("res/icon.png", "x")},
       kCreateFolderErrorTitle, "res/icon.png: its folder res cannot be created: a file is where a folder must go"},
      {"an empty name", {Member("", "x")}, kUnsafeNameTitle, "a member's name is empty"},
      {"the name \".\"", {Member(".", "x")}, kUnsafeNameTitle, ".: the name is \".\""},
  };
  for (const Case& c : cases) {
    std::vector<Member> members = testing::SampleMembers();
    // The good members are unpacked before the failing one, so the rollback has real files to
    // remove.
    members.insert(members.end(), c.members.begin(), c.members.end());
    setupFolder = MakeSetupFolder(members);
    choices.installFolder = (FreshDir("install") / "QLX Verifier").string() + "/";
    const auto before = WorldOutside({Folder().parent_path(), setupFolder});
    ScriptedMessageBoxes boxes;
    if (c.firstBox != nullptr) boxes.Expect(c.firstBox, MbAnswer::Ok);
    boxes.Expect(kRollbackTitle, MbAnswer::Ok);
    EXPECT_EQ(Install().outcome, InstallOutcome::RolledBack) << c.what;
    ASSERT_FALSE(boxes.Shown().empty()) << c.what;
    EXPECT_EQ(boxes.Shown().back().text, std::string(kRollbackText) + "\n\n" + c.says + ".") << c.what;
    // Folders may remain, files may not. The walk throws if the installation folder is missing, so
    // it also depends on the rollback leaving that folder in place.
    for (const auto& e : fs::recursive_directory_iterator(Folder()))
      EXPECT_FALSE(e.is_regular_file()) << c.what << ": " << e.path();
    EXPECT_EQ(WorldOutside({Folder().parent_path(), setupFolder}), before) << c.what;
  }
}

TEST_F(InstallerTest, WithoutTheWindowsFolderTheUninstallerGoesIntoTheInstallationFolder) {
  // Undoes the part of SetUp that provides the Windows folder, which makes the installation fall
  // back to its own folder for the uninstaller.
  fs::remove_all(Windows());
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  const InstallReport r = Install();
  ASSERT_EQ(r.outcome, InstallOutcome::Complete);
  // The report names the folder really used, with its final slash, so it equals the chosen folder
  // exactly.
  EXPECT_EQ(r.uninstallerFolder, choices.installFolder);
  // The folder holds a blank: the program is quoted so that it reads back whole.
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "UninstallString"),
            "\"" + In("UninstallQLX") + "\" " + LogPath());
  const std::string entry = ReadFileBytes(Applications() / "QLX Verifier" / "Uninstall Quillseal Verifier.desktop");
  EXPECT_NE(entry.find(In("UninstallQLX")), std::string::npos) << entry;
  // The copy itself is never logged (the uninstaller cannot remove itself).
  EXPECT_EQ(LogLines(LogPath()), FullLog(""));
}

TEST_F(InstallerTest, NoUninstallerAtAllAsksAndYesSkipsTheUninstallEntry) {
  // With no uninstaller to copy, there is no command that an entry in the list of installed
  // programs could start, so the user is asked whether to go on.
  fs::remove(setupFolder / "UninstallQLX");
  ScriptedMessageBoxes boxes;
  boxes.Expect(kUninstallSetupTitle, MbAnswer::Yes);
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  EXPECT_EQ(boxes.Shown()[0].text, kUninstallSetupText);
  EXPECT_EQ(boxes.Shown()[0].buttons, platform::MbButtons::YesNo);
  EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Error);
  std::vector<std::string> expected = FullLog("");
  // Going on drops this one line; the steps after it run as usual and keep their order.
  std::erase(expected, "HKLM:" + kUninstallEntry);
  EXPECT_EQ(LogLines(LogPath()), expected);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kUninstallEntry));
}

TEST_F(InstallerTest, NoUninstallerAndNoRollsBack) {
  fs::remove(setupFolder / "UninstallQLX");
  ScriptedMessageBoxes boxes;
  // No is the answer that starts the rollback. The archive's files are already in place at this
  // point, so they have to be removed again.
  boxes.Expect(kUninstallSetupTitle, MbAnswer::No);
  boxes.Expect(kRollbackTitle, MbAnswer::Ok);
  EXPECT_EQ(Install().outcome, InstallOutcome::RolledBack);
  ExpectRolledBack(FullLog(""));
  // The installation folder itself has no line in the log, so undoing from the log leaves it
  // there.
  EXPECT_TRUE(fs::exists(Folder()));
}

TEST_F(InstallerTest, ProgramsFolderNotFoundYesCompletesWithoutSubmenu) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
  // A number where a path is expected: the value exists but yields no folder, so the lookup of the
  // Programs menu fails.
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, platform::kShellFoldersKey, "Programs", 1));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kShortcutTitle, MbAnswer::Yes);
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  const InstallReport r = Install();
  ASSERT_EQ(r.outcome, InstallOutcome::Complete);
  EXPECT_EQ(boxes.Shown()[0].text, kSubmenuErrorText);
  std::vector<std::string> expected = FullLog("");
  // Without a Programs menu the Start menu gets its own item.
  expected.erase(expected.begin() + 14, expected.begin() + 19);
  // The submenu's five lines, 14 to 18, are gone by now, and the single item takes their place: 23
  // - 5 + 1 = 19 lines, with the settings still at the end.
  expected.insert(expected.begin() + 14, "File:" + (Applications() / "Quillseal Verifier.desktop").string());
  EXPECT_EQ(LogLines(LogPath()), expected);
  EXPECT_TRUE(r.submenuFolder.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(InstallerTest, ARefusedStepRollsBackFilesShortcutsAndKeys) {
  // The submenu's folder cannot be made; No undoes everything made before.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
  // Here the Programs folder is found, unlike in the test with a number in its value, but it is a
  // plain file. No folder can be made below it, so the failure comes one step later, when the
  // submenu is created.
  const fs::path blocker = FreshDir("blocker") / "file";
  WriteFileBytes(blocker, "");
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Programs", blocker.string()));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kShortcutTitle, MbAnswer::No);
  boxes.Expect(kRollbackTitle, MbAnswer::Ok);
  EXPECT_EQ(Install().outcome, InstallOutcome::RolledBack);
  std::vector<std::string> written = FullLog("");
  // Keeps indexes 0 to 14, up to the submenu's folder. The last file among them is the desktop
  // shortcut, so everything made before the question is covered.
  written.resize(15);
  ExpectRolledBack(written);
  // The registry is checked separately, because ExpectRolledBack looks at files only.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kUninstallEntry));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_FALSE(fs::exists(Desktop() / "Quillseal Verifier.desktop"));
  for (const std::string& p : platform::VerbEntryPaths()) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(InstallerTest, DesktopShortcutFailureAsksWithItsTitle) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
  const fs::path blocker = FreshDir("blocker") / "file";
  WriteFileBytes(blocker, "");
  // The desktop is redirected to a path below a plain file, which can neither exist nor be
  // created, so writing the shortcut has to fail.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, platform::kShellFoldersKey, "Desktop", (blocker / "Desktop").string()));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kShortcutTitle, MbAnswer::Yes);
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  EXPECT_EQ(boxes.Shown()[0].text, kDesktopShortcutText);
  std::vector<std::string> expected = FullLog("");
  // Index 13 is the desktop shortcut. The submenu lines after it stay, which shows that a Yes
  // skips the failed step and nothing more.
  expected.erase(expected.begin() + 13);
  EXPECT_EQ(LogLines(LogPath()), expected);
}

// A second installation into the same folder: its log lists every file of
// both, nothing set aside stays behind, and its uninstall removes both.
TEST_F(InstallerTest, AReinstallLogsTheFilesOfBoth) {
  auto members = testing::SampleMembers();
  members.push_back({"old.txt", "only in the first"});
  setupFolder = MakeSetupFolder(members);
  {
    // The block ends this script before the next one is set up, so the two installations never
    // share expected boxes.
    ScriptedMessageBoxes boxes;
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  }
  // Drops old.txt, which was added last. The second archive no longer holds it, so the new log can
  // know of it only through the old one.
  members.pop_back();
  members.push_back({"new.txt", "only in the second"});
  // New contents for qlver, so that the file of the second run can be told from that of the first.
  members[0].data = "#!/bin/sh\necho verifier 2\n";
  setupFolder = MakeSetupFolder(members);
  {
    ScriptedMessageBoxes boxes;  // no question: every file there is in the old log
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  }
  const std::vector<std::string> lines = LogLines(LogPath());
  for (const char* name : {"old.txt", "new.txt", "qlver"})
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "File:" + In(name)), 1) << name;
  // A key written by both runs is still listed once, like the files that both archives hold.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "HKLM:" + kUninstallEntry), 1);
  EXPECT_EQ(lines.front(), "Name:Quillseal Verifier");
  EXPECT_EQ(ReadFileBytes(In("qlver")), members[0].data);
  EXPECT_FALSE(fs::exists(LogPath() + ".new"));
  for (const auto& e : fs::recursive_directory_iterator(Folder()))
    EXPECT_EQ(e.path().string().find(".qlx-old"), std::string::npos) << e.path();
  // The stream belongs to the caller, which opens it for reading and closes it after the removal.
  // The assertion comes first because neither call may be given a null stream.
  std::FILE* log = std::fopen(LogPath().c_str(), "r");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(RemoveInstalledItems(log, InstallLog::kGeneralGroup), 0);
  std::fclose(log);
  for (const char* name : {"old.txt", "new.txt", "qlver", "ReadMe.txt"}) EXPECT_FALSE(fs::exists(In(name))) << name;
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kUninstallEntry));
}

// A failed re-install (the user's No to the submenu question, after the
// files were replaced) puts everything of the first back: its files, its
// desktop entries, its keys and values, its log.
TEST_F(InstallerTest, AFailedReinstallPutsTheFirstBack) {
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(kCompleteTitle, MbAnswer::Ok);
    ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  }
  const std::string log = ReadFileBytes(LogPath());
  const fs::path menu = Applications() / "QLX Verifier";
  const std::string entry = ReadFileBytes(menu / "Uninstall Quillseal Verifier.desktop");
  // A caption the installation never writes. Were the usual text expected, a rollback that wrote
  // its own caption would look the same as one that restored the old value.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCR, "*\\shell\\checksig", "", "the first's caption"));
  // The first was an older setup's, whose entry had its name and command alone.
  for (const char* name : {"DisplayIcon", "DisplayVersion", "Publisher", "EstimatedSize", "NoModify", "NoRepair"})
    ASSERT_TRUE(Registry::DeleteValue(RootKey::HKLM, kUninstallEntry, name)) << name;
  // Taken after the deletions above, so it holds just the display name and the uninstall command
  // that the rollback has to bring back.
  const std::vector<platform::RegValue> firstEntry = Registry::ListValues(RootKey::HKLM, kUninstallEntry);
  ASSERT_EQ(firstEntry.size(), 2u);
  auto members = testing::SampleMembers();
  members[0].data = "#!/bin/sh\necho second\n";
  setupFolder = MakeSetupFolder(members);
  // The Programs folder goes missing, so the second run asks, and hears No.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, platform::kShellFoldersKey));
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, platform::kShellFoldersKey, "Programs", 1));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kShortcutTitle, MbAnswer::No);
  boxes.Expect(kRollbackTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::RolledBack);

  // Compared byte for byte: the first log must come back as it was, not as a new log with the same
  // meaning.
  EXPECT_EQ(ReadFileBytes(LogPath()), log);
  EXPECT_FALSE(fs::exists(LogPath() + ".new"));
  EXPECT_EQ(ReadFileBytes(In("qlver")), testing::SampleMembers()[0].data);
  // Restoring the contents is not enough; the earlier program must also still be executable.
  EXPECT_EQ(access(In("qlver").c_str(), X_OK), 0);
  for (const std::string& line : LogLines(LogPath())) {
    if (line.rfind("File:", 0) == 0) {
      EXPECT_TRUE(fs::exists(line.substr(5))) << line;
    }
  }
  EXPECT_EQ(ReadFileBytes(menu / "Uninstall Quillseal Verifier.desktop"), entry);
  EXPECT_TRUE(fs::exists(Desktop() / "Quillseal Verifier.desktop"));
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "the first's caption");
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig\\command"));
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kUninstallEntry, "UninstallString"),
            "\"" + (Windows() / "UninstallQLX").string() + "\" " + LogPath());
  const std::vector<platform::RegValue> entryAfter = Registry::ListValues(RootKey::HKLM, kUninstallEntry);
  // An equal count shows that the six values added by the second run were removed, not merely that
  // the two older ones survived. The loop then compares by position and needs this assertion to
  // keep its index in range.
  ASSERT_EQ(entryAfter.size(), firstEntry.size());
  for (std::size_t i = 0; i < firstEntry.size(); ++i) {
    EXPECT_EQ(entryAfter[i].name, firstEntry[i].name);
    EXPECT_EQ(entryAfter[i].text, firstEntry[i].text);
  }
  for (const auto& e : fs::recursive_directory_iterator(Folder()))
    EXPECT_EQ(e.path().string().find(".qlx-old"), std::string::npos) << e.path();
}

// Files of the archive's names that no log lists are the user's: asked
// about first (No: nothing is written), kept aside on Yes, and put back by
// the uninstaller's removal.
TEST_F(InstallerTest, AUsersFilesAreAskedAboutAndKept) {
  fs::create_directories(Folder());
  WriteFileBytes(In("ReadMe.txt"), "my own notes");
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(kUsersFilesTitle, MbAnswer::No);
    EXPECT_EQ(Install().outcome, InstallOutcome::EndedBeforeLog);
    // The searched text has a line break on both sides, so the file must stand on a line of its
    // own, named relative to the installation folder.
    EXPECT_NE(boxes.Shown()[0].text.find("\n    ReadMe.txt\n"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_EQ(ReadFileBytes(In("ReadMe.txt")), "my own notes");
    EXPECT_FALSE(fs::exists(In("qlver")));
    EXPECT_FALSE(fs::exists(LogPath()));
  }
  ScriptedMessageBoxes boxes;
  // The refused run left the folder unchanged, so the same question comes again and can now be
  // answered with Yes.
  boxes.Expect(kUsersFilesTitle, MbAnswer::Yes);
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  EXPECT_EQ(ReadFileBytes(In("ReadMe.txt")), "Read me first.\r\n");
  EXPECT_EQ(ReadFileBytes(In(".qlx-kept/ReadMe.txt")), "my own notes");
  const std::vector<std::string> lines = LogLines(LogPath());
  // The line names the original place of the file, not the copy in .qlx-kept; that is where the
  // removal below has to put it back.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Kept:" + In("ReadMe.txt")), lines.end());
  std::FILE* log = std::fopen(LogPath().c_str(), "r");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(RemoveInstalledItems(log, InstallLog::kGeneralGroup), 0);
  std::fclose(log);
  EXPECT_EQ(ReadFileBytes(In("ReadMe.txt")), "my own notes");
  // The folder for kept files goes too, once its one file has been moved back.
  EXPECT_FALSE(fs::exists(In(".qlx-kept")));
  EXPECT_FALSE(fs::exists(In("qlver")));
}

// A symbolic link where the archive puts a program: replaced, and the file
// it pointed at is neither overwritten nor made executable.
TEST_F(InstallerTest, ALinkInTheFolderIsNotFollowed) {
  const fs::path victim = FreshDir("victim") / "victim";
  WriteFileBytes(victim, "not a program");
  // The victim starts without any execute permission, so one found afterwards could only have come
  // through the link.
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(Folder());
  // qlcheck is chosen because it is one of the programs made executable after unpacking; following
  // the link would change both the contents and the permissions of the file behind it.
  fs::create_symlink(victim, In("qlcheck"));
  ScriptedMessageBoxes boxes;
  // The link is in no log, so it counts as the user's and is asked about like an ordinary file.
  boxes.Expect(kUsersFilesTitle, MbAnswer::Yes);
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  EXPECT_EQ(ReadFileBytes(victim), "not a program");
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_FALSE(fs::is_symlink(In("qlcheck")));
}

// An archive whose member names would write log lines of their own, or
// replace the log: the installation rolls back, and neither the rollback nor
// a later removal from any log touches the victim outside the folder.
TEST_F(InstallerTest, AnArchiveCannotWriteTheLog) {
  const fs::path victim = FreshDir("victim") / "victim";
  const fs::path victimFolder = FreshDir("victim-folder");
  // In the first two names a line break would end the log's own "File:" line and start a new one
  // naming the victim. The last two bear the log's name, once in other letter case, so the
  // comparison has to ignore case.
  const std::vector<testing::Member> hostile = {
      {"x\nFile:" + victim.string(), "evil"},
      {"x\r\nDire:" + victimFolder.string() + "/", "evil"},
      {"deinst.lst", "Name:Quillseal Verifier\r\nFile:" + victim.string() + "\r\n"},
      {"DeInSt.LsT", "Name:Quillseal Verifier\r\nFile:" + victim.string() + "\r\n"},
  };
  for (const testing::Member& bad : hostile) {
    // Written anew in each pass, so damage done by one name cannot hide behind or spill over into
    // the next.
    WriteFileBytes(victim, "keep me");
    auto members = testing::SampleMembers();
    // Third place, after two good members: files have been written and logged when the bad name
    // turns up, so the rollback really reads a log.
    members.insert(members.begin() + 2, bad);
    setupFolder = MakeSetupFolder(members);
    choices.installFolder = (FreshDir("install") / "QLX Verifier").string() + "/";
    ScriptedMessageBoxes boxes;
    boxes.Expect("Unsafe File Name!", MbAnswer::Ok);
    boxes.Expect(kRollbackTitle, MbAnswer::Ok);
    EXPECT_EQ(Install().outcome, InstallOutcome::RolledBack) << bad.name;
    EXPECT_EQ(ReadFileBytes(victim), "keep me") << bad.name;
    EXPECT_TRUE(fs::is_directory(victimFolder)) << bad.name;
    EXPECT_FALSE(fs::exists(LogPath())) << bad.name;
    // qlver comes before the refused member in the archive, so its absence shows that the rollback
    // ran.
    EXPECT_FALSE(fs::exists(In("qlver"))) << bad.name;
  }
}

// Lines of an old log that the removal engine would not act on (a lone CR
// inside) are not carried into the new log cut short.
TEST_F(InstallerTest, AReinstallCarriesOnlyWholeLinesOfTheOldLog) {
  const fs::path victim = FreshDir("victim") / "victim";
  WriteFileBytes(victim, "keep me");
  fs::create_directories(Folder());
  // If the second line were cut at its lone CR, what remained would be a perfectly valid "File:"
  // line for the victim, and the removal below would delete that file.
  WriteFileBytes(LogPath(), "Name:Quillseal Verifier\r\nFile:" + victim.string() + "\rtail\r\nFile:" +
                                In("qlver") + "\r\n");
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCompleteTitle, MbAnswer::Ok);
  ASSERT_EQ(Install().outcome, InstallOutcome::Complete);
  for (const std::string& line : LogLines(LogPath())) EXPECT_EQ(line.find(victim.string()), std::string::npos) << line;
  std::FILE* log = std::fopen(LogPath().c_str(), "r");
  ASSERT_NE(log, nullptr);
  RemoveInstalledItems(log, InstallLog::kGeneralGroup);
  std::fclose(log);
  EXPECT_EQ(ReadFileBytes(victim), "keep me");
}

TEST_F(InstallerTest, FailuresBeforeTheLogEndWithAMessageOnly) {
  // One script serves both runs; the boxes of the second are added after the first has used up its
  // own.
  ScriptedMessageBoxes boxes;
  // The installation folder lies below a file.
  const fs::path blocker = FreshDir("blocker") / "file";
  WriteFileBytes(blocker, "");
  choices.installFolder = (blocker / "QLX Verifier").string() + "/";
  boxes.Expect("Error Creating Directory", MbAnswer::Ok);
  boxes.Expect(kSetupTitle, MbAnswer::Ok);
  EXPECT_EQ(Install().outcome, InstallOutcome::EndedBeforeLog);
  EXPECT_EQ(boxes.Shown().back().text, kNoInstallFolderText);

  // The log's name is taken by a folder.
  choices.installFolder = FreshDir("taken").string() + "/";
  // A folder of the log's name makes it impossible to open the log for writing, although the
  // installation folder itself is fine.
  fs::create_directories(LogPath());
  boxes.Expect(kSetupTitle, MbAnswer::Ok);
  EXPECT_EQ(Install().outcome, InstallOutcome::EndedBeforeLog);
  EXPECT_EQ(boxes.Shown().back().text, kNoLogText);
  // The verb is registered only once a log exists to record it, so a run that ends here leaves no
  // key behind.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
}

}  // namespace
}  // namespace qlx::setup
