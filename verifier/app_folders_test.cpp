/*
 * Checks how the verifier's start-up picks its folders, makes them or only finds them, and carries
 * its settings from one run to the next. The tests run FindFolders, then where needed
 * FindOutputFoldersAndSettings and WriteSettings, on fresh folders, and compare the folder names,
 * the files on disk and the stored profile. A later start sees an earlier one only through the
 * registry and the disk, so several tests use two start-up objects in a fixed order.
 * ProgramDataFolder is also tested alone against small installation trees.
 */
#include "verifier/app_folders.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

// The start-up code joins folder and file names as plain strings, so its folders end in "/", while
// a joined fs::path does not: "/x/temp" becomes "/x/temp/". A path that already ends in "/" would
// get a second one.
std::string Slash(const fs::path& p) { return p.string() + "/"; }

// Each test starts as a new user: its own home folder and registry.
class AppStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string home = testing::FreshDir("home").string();
    previousHome_ = std::getenv("HOME");
    // HOME belongs to the whole process and the default test folder is derived from it, so it is
    // replaced before the test body looks for folders, and the old value is read first.
    platform::SetEnvironmentValue("HOME", home.c_str());
  }
  void TearDown() override { platform::SetEnvironmentValue("HOME", previousHome_.c_str()); }

 private:
  // As a member it is in place before SetUp and lasts until after TearDown, so every start-up
  // object in one test shares the same registry.
  testing::ScopedRegistryFolder registry_;
  std::string previousHome_;
};

TEST_F(AppStartup, FirstRunMakesTheProfileAndCopiesTheInstalledList) {
  const fs::path install = testing::FreshDir("install");
  // The length is given because a string made from the bare literal would end at the first zero
  // byte and be empty.
  testing::WriteFileBytes(install / "trust.db", std::string("\0\0", 2));
  const std::string user = platform::UserName().value();

  // The qualified name is needed: inside a TEST_F body, plain AppStartup means the fixture.
  qlx::AppStartup first;
  first.FindFolders((install / "qlver").string(), true);
  EXPECT_EQ(first.folders.homeDir, Slash(install));
  EXPECT_TRUE(first.folders.firstRun);
  EXPECT_EQ(first.folders.userProfDir, Slash(install / user));
  EXPECT_EQ(first.folders.tempDir, Slash(install / user / "temp"));
  EXPECT_EQ(first.folders.trustListPath, (install / user / "trust.db").string());
  EXPECT_EQ(testing::ReadFileBytes(install / user / "trust.db"), std::string("\0\0", 2));
  EXPECT_TRUE(fs::is_directory(install / user / "temp"));

  // The default test folder is in the home folder, with its subfolders.
  const fs::path test = fs::path(platform::HomeFolder()) / "QLXtest";
  EXPECT_EQ(first.folders.testDir, Slash(test));
  first.FindOutputFoldersAndSettings(true);
  // The first two folders are made by FindFolders, the last two by FindOutputFoldersAndSettings.
  for (const char* sub : {"autochk", "checked.bak", "recovered", "unzipped"}) {
    EXPECT_TRUE(fs::is_directory(test / sub)) << sub;
  }
  EXPECT_EQ(first.settings.defInputDir, Slash(test));
  EXPECT_EQ(first.settings.defOutputDir, Slash(test / "recovered"));
  EXPECT_EQ(first.settings.defUnzipDir, Slash(test / "unzipped"));
  EXPECT_EQ(first.settings.recoverChkRun, 1);
  // Both new values differ from the defaults (1 and the test folder), so finding them again in the
  // second start proves that they were stored.
  first.settings.recoverChkRun = 0;
  first.settings.defInputDir = "/somewhere/";
  first.WriteSettings();

  // A later start reads the profile folder and copies nothing.
  testing::WriteFileBytes(install / user / "trust.db", "changed by the user");
  qlx::AppStartup second;
  second.FindFolders((install / "qlver").string(), true);
  // This follows from the UserProfDir setting saved by WriteSettings, not from a trust.db found on
  // disk.
  EXPECT_FALSE(second.folders.firstRun);
  EXPECT_EQ(second.folders.userProfDir, Slash(install / user));
  EXPECT_EQ(testing::ReadFileBytes(install / user / "trust.db"), "changed by the user");
  // Until this call recoverChkRun holds its initial 1, whatever the profile says.
  second.FindOutputFoldersAndSettings(true);
  EXPECT_EQ(second.settings.recoverChkRun, 0);
  EXPECT_EQ(second.settings.defInputDir, "/somewhere/");
}

TEST_F(AppStartup, FindingWithoutCreatingChangesNothingOnDisk) {
  const fs::path install = testing::FreshDir("install-ro");
  qlx::AppStartup s;
  s.FindFolders((install / "qlcheck").string(), false);
  s.FindOutputFoldersAndSettings(false);
  EXPECT_TRUE(fs::is_empty(install));
  EXPECT_FALSE(fs::exists(fs::path(platform::HomeFolder()) / "QLXtest"));
  // The profile folder does not exist yet: the list is looked for in the
  // program's folder, where the installed one lies.
  EXPECT_EQ(s.folders.trustListPath, (install / "trust.db").string());
}

TEST_F(AppStartup, OnlyVisibleNonEmptyFilesInTheAutoCheckFolderAsk) {
  qlx::AppStartup s;
  s.FindFolders((testing::FreshDir("install-ac") / "qlver").string(), true);
  const fs::path ac = s.folders.autoCheckDir;
  // Each of the three entries fails one condition alone: a folder, a hidden file with content, and
  // a visible file of size 0.
  fs::create_directories(ac / "sub");
  testing::WriteFileBytes(ac / ".hidden", "x");
  testing::WriteFileBytes(ac / "empty", "");
  EXPECT_FALSE(s.AutoCheckFolderHasFiles());
  testing::WriteFileBytes(ac / "file.sig", "x");
  EXPECT_TRUE(s.AutoCheckFolderHasFiles());
  const std::string q = s.AutoCheckQuestion();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // "/" that ends the folder's name is part of the expected text.
  EXPECT_EQ(q.rfind("The auto-check folder:\n" + ac.string() + "\nis not empty. Please note", 0), 0u);
  EXPECT_NE(q.find("If you want keep the files presently"), std::string::npos);
  EXPECT_EQ(q.substr(q.size() - 70), "\n\nDo you want to continue and lose all files in the auto-check folder?");
}

TEST_F(AppStartup, AnEarlyEndWritesOnlyTheFirstThreeSettings) {
  const fs::path install = testing::FreshDir("install-no");
  const platform::Profile profile = VerifierProfile();
  // Stored beforehand so that an unwanted write would show: the unread settings hold 1 and an
  // empty input folder.
  profile.WriteProfileInt(kSettingsSection, "RecoverChkRun", 0);
  profile.WriteProfileString(kSettingsSection, "DefInputDir", "/kept/");
  qlx::AppStartup s;
  s.FindFolders((install / "qlver").string(), true);
  s.WriteSettings();  // the user answered No: the settings were never read
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "HomeDir"), Slash(install));
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "UserProfDir"), s.folders.userProfDir);
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "TestDir"), s.folders.testDir);
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "DefInputDir"), "/kept/");
  EXPECT_EQ(profile.GetProfileInt(kSettingsSection, "RecoverChkRun", 1), 0);
  // The fallback "none" comes back only if DefOutputDir was never written.
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "DefOutputDir", "none"), "none");
}

// The shared files beside the program (setup layout, build tree) win over a
// prefix installation's share folder; with neither, the program's folder.
TEST_F(AppStartup, ProgramDataFolderBesideTheProgramOrInThePrefixShareFolder) {
  struct Case {
    const char* name;
    bool resBeside;
    bool shareFolder;
    bool expectShare;
  };
  // "both" settles the order of the two places; "neither" reaches the last fallback.
  for (const Case& c : {Case{"beside", true, false, false}, Case{"share", false, true, true},
                        Case{"both", true, true, false}, Case{"neither", false, false, false}}) {
    const fs::path prefix = testing::FreshDir(std::string("prefix-") + c.name);
    const fs::path bin = prefix / "bin";
    fs::create_directories(bin);
    if (c.resBeside) fs::create_directories(bin / "res");
    if (c.shareFolder) fs::create_directories(prefix / "share" / kSharedFilesFolder / "res");
    const std::string expected = c.expectShare ? Slash(prefix / "share" / kSharedFilesFolder) : Slash(bin);
    // With the default relative path, "/p/bin/" goes up to "/p/" and then down to
    // "/p/share/quillseal-verifier/". A build configured with another path would look elsewhere.
    EXPECT_EQ(ProgramDataFolder(Slash(bin)), expected) << c.name;
  }
  EXPECT_EQ(ProgramDataFolder(""), "");
}

// A prefix installation: the first run copies the Trusted List installed in
// <prefix>/share/quillseal-verifier/ into the user's data folder, and qlcheck,
// which only finds the folders, reads that list while the user has no
// profile yet.
TEST_F(AppStartup, APrefixInstallationsFirstRunCopiesTheSharedTrustedList) {
  const fs::path prefix = testing::FreshDir("prefix-first");
  const fs::path shared = prefix / "share" / kSharedFilesFolder;
  fs::create_directories(prefix / "bin");
  fs::create_directories(shared / "res");
  testing::WriteFileBytes(shared / "trust.db", "installed list");
  const std::string user = platform::UserName().value();

  // The finder must come first: the creating start below makes the profile folder, which would
  // then be found in place of the shared one.
  qlx::AppStartup finder;
  finder.FindFolders((prefix / "bin" / "qlcheck").string(), false);
  EXPECT_EQ(finder.folders.dataDir, Slash(shared));
  EXPECT_EQ(finder.folders.trustListPath, (shared / "trust.db").string());

  qlx::AppStartup first;
  first.FindFolders((prefix / "bin" / "qlver").string(), true);
  EXPECT_EQ(first.folders.homeDir, Slash(prefix / "bin"));
  EXPECT_EQ(first.folders.dataDir, Slash(shared));
  EXPECT_TRUE(first.folders.firstRun);
  // Its writable bin/ folder holds no profile: the user's data folder does.
  EXPECT_EQ(first.folders.userProfDir, Slash(fs::path(platform::XdgDataHome()) / "quillseal" / user));
  EXPECT_EQ(testing::ReadFileBytes(first.folders.trustListPath), "installed list");
  // A default-made directory_iterator is the end, so equality means that bin/ has no entries.
  EXPECT_EQ(fs::directory_iterator(prefix / "bin"), fs::directory_iterator());
}

TEST_F(AppStartup, HomeDirOfQuotedAndOverlongProgramPaths) {
  EXPECT_EQ(qlx::AppStartup::HomeDirOf("\"/opt/Q L X/qlver\""), "/opt/Q L X/");
  EXPECT_EQ(qlx::AppStartup::HomeDirOf("/" + std::string(300, 'a') + "/qlver"), "");
}

}  // namespace
}  // namespace qlx
