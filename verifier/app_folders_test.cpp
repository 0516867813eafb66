#include "verifier/app_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <iterator>
#include <memory>

#include "platform/files.h"
#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

std::string Slash(const fs::path& p) { return p.string() + "/"; }

// Each test starts as a new user: its own home folder and registry.
class AppStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path home = testing::FreshDir("home");
    home_ = std::make_unique<testing::ScopedEnv>("HOME", home.string());
    data_ = std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", (home / ".local" / "share").string());
  }
  void TearDown() override {
    data_.reset();
    home_.reset();
  }

 private:
  testing::ScopedRegistryFolder registry_;
  std::unique_ptr<testing::ScopedEnv> home_, data_;
};

// A folder as setup leaves it: the programs, the installed list, its log.
fs::path SetupInstallation(const std::string& hint) {
  const fs::path install = testing::FreshDir(hint);
  testing::WriteFileBytes(install / kInstallLogName, "Name:Quillseal Verifier\r\n");
  return install;
}

TEST_F(AppStartup, FirstRunMakesTheProfileAndCopiesTheInstalledList) {
  const fs::path install = SetupInstallation("install");
  testing::WriteFileBytes(install / "trust.db", std::string("\0\0", 2));
  const std::string user = platform::UserName().value();

  qlx::AppStartup first;
  first.FindFoldersIn(Slash(install), true);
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
  for (const char* sub : {"autochk", "checked.bak", "recovered", "unzipped"}) {
    EXPECT_TRUE(fs::is_directory(test / sub)) << sub;
  }
  EXPECT_EQ(first.settings.defInputDir, Slash(test));
  EXPECT_EQ(first.settings.defOutputDir, Slash(test / "recovered"));
  EXPECT_EQ(first.settings.defUnzipDir, Slash(test / "unzipped"));
  EXPECT_EQ(first.settings.recoverChkRun, 1);
  first.settings.recoverChkRun = 0;
  first.settings.defInputDir = "/somewhere/";
  first.WriteSettings();

  // A later start reads the profile folder and copies nothing.
  testing::WriteFileBytes(install / user / "trust.db", "changed by the user");
  qlx::AppStartup second;
  second.FindFoldersIn(Slash(install), true);
  EXPECT_FALSE(second.folders.firstRun);
  EXPECT_EQ(second.folders.userProfDir, Slash(install / user));
  EXPECT_EQ(testing::ReadFileBytes(install / user / "trust.db"), "changed by the user");
  second.FindOutputFoldersAndSettings(true);
  EXPECT_EQ(second.settings.recoverChkRun, 0);
  EXPECT_EQ(second.settings.defInputDir, "/somewhere/");
}

TEST_F(AppStartup, FindingWithoutCreatingChangesNothingOnDisk) {
  const fs::path install = SetupInstallation("install-ro");
  qlx::AppStartup s;
  s.FindFoldersIn(Slash(install), false);
  s.FindOutputFoldersAndSettings(false);
  EXPECT_EQ(std::distance(fs::directory_iterator(install), fs::directory_iterator()), 1);  // the log
  EXPECT_FALSE(fs::exists(fs::path(platform::HomeFolder()) / "QLXtest"));
  // The profile folder does not exist yet: the list is looked for in the
  // program's folder, where the installed one lies.
  EXPECT_EQ(s.folders.trustListPath, (install / "trust.db").string());
}

TEST_F(AppStartup, OnlyVisibleNonEmptyFilesInTheAutoCheckFolderAsk) {
  qlx::AppStartup s;
  s.FindFoldersIn(Slash(testing::FreshDir("install-ac")), true);
  const fs::path ac = s.folders.autoCheckDir;
  fs::create_directories(ac / "sub");
  testing::WriteFileBytes(ac / ".hidden", "x");
  testing::WriteFileBytes(ac / "empty", "");
  EXPECT_FALSE(s.AutoCheckFolderHasFiles());
  testing::WriteFileBytes(ac / "file.sig", "x");
  EXPECT_TRUE(s.AutoCheckFolderHasFiles());
  const std::string q = s.AutoCheckQuestion();
  EXPECT_EQ(q.rfind("The auto-check folder:\n" + ac.string() + "\nis not empty. Please note", 0), 0u);
  EXPECT_NE(q.find("If you want keep the files presently"), std::string::npos);
  EXPECT_EQ(q.substr(q.size() - 70), "\n\nDo you want to continue and lose all files in the auto-check folder?");
}

TEST_F(AppStartup, AnEarlyEndWritesOnlyTheFirstThreeSettings) {
  const fs::path install = SetupInstallation("install-no");
  const platform::Profile profile = VerifierProfile();
  profile.WriteProfileInt(kSettingsSection, "RecoverChkRun", 0);
  profile.WriteProfileString(kSettingsSection, "DefInputDir", "/kept/");
  qlx::AppStartup s;
  s.FindFoldersIn(Slash(install), true);
  s.WriteSettings();  // the user answered No: the settings were never read
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "HomeDir"), Slash(install));
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "UserProfDir"), s.folders.userProfDir);
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "TestDir"), s.folders.testDir);
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, "DefInputDir"), "/kept/");
  EXPECT_EQ(profile.GetProfileInt(kSettingsSection, "RecoverChkRun", 1), 0);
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
  for (const Case& c : {Case{"beside", true, false, false}, Case{"share", false, true, true},
                        Case{"both", true, true, false}, Case{"neither", false, false, false}}) {
    const fs::path prefix = testing::FreshDir(std::string("prefix-") + c.name);
    const fs::path bin = prefix / "bin";
    fs::create_directories(bin);
    if (c.resBeside) fs::create_directories(bin / "res");
    if (c.shareFolder) fs::create_directories(prefix / "share" / kSharedFilesFolder / "res");
    const std::string expected = c.expectShare ? Slash(prefix / "share" / kSharedFilesFolder) : Slash(bin);
    EXPECT_EQ(ProgramDataFolder(Slash(bin)), expected) << c.name;
  }
  EXPECT_EQ(ProgramDataFolder(""), "");
}

// An installation configured with other GNU folders (a BINDIR or DATADIR of
// its own) reaches its shared files by the relative path it was built with.
TEST_F(AppStartup, ProgramDataFolderFollowsTheConfiguredRelativePath) {
  struct Case {
    const char* bin;        // below the test's root
    const char* binToData;  // as the build computed it
    const char* data;       // made below the root; nullptr: nothing made
    const char* expected;   // below the root
  };
  for (const Case& c : {Case{"bin", "../share/quillseal-verifier", "share/quillseal-verifier",
                             "share/quillseal-verifier/"},
                        Case{"lib/qlx/bin", "../../../data/qlx", "data/qlx", "data/qlx/"},
                        Case{"games", "../share/games/quillseal-verifier/", "share/games/quillseal-verifier",
                             "share/games/quillseal-verifier/"},
                        Case{"bin", "./files", "bin/files", "bin/files/"},
                        Case{"bin", "../share/quillseal-verifier", nullptr, "bin/"},
                        Case{"bin", "../elsewhere", "share/quillseal-verifier", "bin/"}}) {
    const fs::path root = testing::FreshDir("relative");
    fs::create_directories(root / c.bin);
    if (c.data) fs::create_directories(root / c.data);
    EXPECT_EQ(ProgramDataFolder(Slash(root / c.bin), c.binToData), Slash(root) + c.expected) << c.bin << " " << c.binToData;
  }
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

  qlx::AppStartup finder;
  finder.FindFoldersIn(Slash(prefix / "bin"), false);
  EXPECT_EQ(finder.folders.dataDir, Slash(shared));
  EXPECT_EQ(finder.folders.trustListPath, (shared / "trust.db").string());

  qlx::AppStartup first;
  first.FindFoldersIn(Slash(prefix / "bin"), true);
  EXPECT_EQ(first.folders.homeDir, Slash(prefix / "bin"));
  EXPECT_EQ(first.folders.dataDir, Slash(shared));
  EXPECT_TRUE(first.folders.firstRun);
  // Its writable bin/ folder holds no profile: the user's data folder does.
  EXPECT_EQ(first.folders.userProfDir, Slash(fs::path(platform::XdgDataHome()) / "quillseal" / user));
  EXPECT_EQ(testing::ReadFileBytes(first.folders.trustListPath), "installed list");
  EXPECT_EQ(fs::directory_iterator(prefix / "bin"), fs::directory_iterator());
}

// A profile folder stored by an older verifier inside a program folder that
// holds no profiles (reached through a link, or beside a link to the
// program) is not kept: the user's data folder takes its place, with the
// Trusted List found there, and nothing more is made in the old place.
// Profiles stored anywhere else, or in setup's installation, stay.
TEST_F(AppStartup, AStoredProfileInsideASharedProgramFolderIsNotKept) {
  const fs::path root = testing::FreshDir("misplaced");
  const fs::path bin = root / "usr" / "bin";
  fs::create_directories(bin);
  fs::create_directory_symlink("usr/bin", root / "bin");     // /bin -> usr/bin
  fs::create_directories(root / "home" / "bin");             // a folder with a link to the program
  fs::create_directories(root / "binary");                   // only its name begins like bin's
  const fs::path setup = SetupInstallation("misplaced-setup");
  const std::string user = platform::UserName().value();
  const fs::path own = fs::path(platform::XdgDataHome()) / "quillseal" / user;
  struct Case {
    const char* name;
    fs::path storedHome;
    fs::path storedProfile;
    bool kept;
  };
  const Case cases[] = {
      {"in the program folder", bin, bin / user, false},
      {"through a linked folder", root / "bin", root / "bin" / user, false},
      {"beside a link to the program", root / "home" / "bin", root / "home" / "bin" / user, false},
      {"in setup's installation", setup, setup / user, true},
      {"a folder of the user's choice", bin, root / "binary" / user, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(own);
    testing::WriteFileBytes(c.storedProfile / "trust.db", "the user's list");
    const platform::Profile profile = VerifierProfile();
    profile.WriteProfileString(kSettingsSection, "HomeDir", Slash(c.storedHome));
    profile.WriteProfileString(kSettingsSection, "UserProfDir", Slash(c.storedProfile));

    // Only finding (qlcheck): the user's list is read where it lies.
    qlx::AppStartup finder;
    finder.FindFoldersIn(Slash(bin), false);
    EXPECT_EQ(finder.folders.trustListPath, (c.storedProfile / "trust.db").string());

    qlx::AppStartup s;
    s.FindFoldersIn(Slash(bin), true);
    const fs::path expected = c.kept ? c.storedProfile : own;
    EXPECT_EQ(s.folders.userProfDir, Slash(expected));
    EXPECT_EQ(s.folders.firstRun, !c.kept);
    EXPECT_EQ(testing::ReadFileBytes(s.folders.trustListPath), "the user's list");
    EXPECT_EQ(s.folders.tempDir, Slash(expected / "temp"));
    EXPECT_EQ(fs::exists(c.storedProfile / "temp"), c.kept);
    s.WriteSettings();
    EXPECT_EQ(profile.GetProfileString(kSettingsSection, "UserProfDir"), Slash(expected));
    EXPECT_EQ(profile.GetProfileString(kSettingsSection, "HomeDir"), Slash(bin));
    fs::remove_all(c.storedProfile);
  }
  // Nothing but the stored profiles (removed again) was ever made there.
  EXPECT_TRUE(fs::is_empty(bin));
  EXPECT_TRUE(fs::is_empty(root / "home" / "bin"));
}

// Where a new user's profile goes, by the kind of installation: beside the
// programs only in setup's (its log is there) when the user may write there;
// a package or prefix installation never gets one, not even where it is
// writable, as /usr/bin is for root. A profile that cannot be made falls back
// to the program's folder only in setup's installation.
TEST_F(AppStartup, OnlySetupsInstallationHoldsProfiles) {
  const std::string user = platform::UserName().value();
  const fs::path own = fs::path(platform::XdgDataHome()) / "quillseal" / user;
  struct Case {
    const char* name;
    bool installLog;
    bool writable;
    bool expectBeside;
  };
  for (const Case& c : {Case{"setup, writable", true, true, true}, Case{"setup, read-only", true, false, false},
                        Case{"prefix, writable", false, true, false}, Case{"prefix, read-only", false, false, false}}) {
    SCOPED_TRACE(c.name);
    if (::geteuid() == 0 && !c.writable) continue;  // root writes anywhere
    fs::remove_all(own);
    const fs::path bin = testing::FreshDir("kind");
    if (c.installLog) testing::WriteFileBytes(bin / kInstallLogName, "Name:x\r\n");
    if (!c.writable) fs::permissions(bin, fs::perms::owner_write, fs::perm_options::remove);
    testing::ScopedRegistryFolder registry;
    qlx::AppStartup s;
    s.FindFoldersIn(Slash(bin), true);
    EXPECT_EQ(s.folders.userProfDir, c.expectBeside ? Slash(bin / user) : Slash(own));
    EXPECT_EQ(fs::exists(bin / user), c.expectBeside);
    fs::permissions(bin, fs::perms::owner_write, fs::perm_options::add);
  }

  // The user's data folder cannot be made: a prefix installation's profile
  // stays there, unmade, and the temporary folder is the system's.
  const fs::path bin = testing::FreshDir("kind-nodata");
  const fs::path data = testing::FreshDir("kind-datafile") / "data";
  testing::WriteFileBytes(data, "a file where the data folder should be");
  testing::ScopedEnv xdg("XDG_DATA_HOME", data.string());
  testing::ScopedRegistryFolder registry;
  qlx::AppStartup s;
  s.FindFoldersIn(Slash(bin), true);
  EXPECT_EQ(s.folders.userProfDir, Slash(data / "quillseal" / user));
  EXPECT_EQ(s.folders.tempDir, s.folders.systemTemp);
  EXPECT_TRUE(fs::is_empty(bin));
}

}  // namespace
}  // namespace qlx
