#include "verifier/app_folders.h"

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "qlx_settings.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

const std::string kSep(1, platform::kSep);
// The configured relative path is written with "/" whatever the system's
// separator.
const std::string kLevelSeparators = std::string("/") + platform::kSep;

std::string WithSep(std::string folder) {
  if (folder.empty() || folder.back() != platform::kSep) folder += platform::kSep;
  return folder;
}

// Makes `folder` (every level) or, when that fails, answers `fallback`.
std::string MadeOr(const std::string& folder, const std::string& fallback, bool create) {
  if (!create) return platform::FolderExists(folder) ? folder : fallback;
  return platform::EnsureFolderPath(folder, false) != 0 ? folder : fallback;
}

// Where a new user's profile goes: beside the programs when setup made the
// installation and the user may write there (a per-user installation);
// otherwise in the user's data folder.
std::string PerUserRoot(const std::string& homeDir) {
  if (FolderHoldsProfiles(homeDir) && platform::FolderWritable(homeDir)) return homeDir;
  return WithSep(platform::XdgDataHome()) + "quillseal" + kSep;
}

// `path` lies in `folder` (or is it), both taken as the system finds them:
// "/bin/root/" lies in "/usr/bin/" where /bin leads to usr/bin.
bool LiesIn(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  const fs::path f = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // the final "/" of a folder
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

// A stored profile folder inside a program folder that holds no profiles:
// written by an older verifier, which took its folder from the command line
// and so made profiles in /usr/bin/ (through /bin) or beside a link to the
// program. The program folder of now and the one stored at the last exit
// both count.
bool MisplacedProfile(const std::string& userProfDir, const std::string& homeDir, const std::string& storedHomeDir) {
  for (const std::string& folder : {homeDir, storedHomeDir}) {
    if (!folder.empty() && !FolderHoldsProfiles(folder) && LiesIn(userProfDir, folder)) return true;
  }
  return false;
}

}  // namespace

std::string ProgramDataFolder(const std::string& programFolder) {
  return ProgramDataFolder(programFolder, QLX_BIN_TO_DATA);
}

std::string ProgramDataFolder(const std::string& programFolder, const std::string& binToData) {
  if (programFolder.empty() || platform::FolderExists(programFolder + "res")) return programFolder;
  // Joined level by level, so that the folder is named without "..": the
  // program's folder has its links resolved, so going up is going up.
  std::string shared = WithSep(programFolder);
  std::size_t start = 0;
  while (start <= binToData.size()) {
    std::size_t stop = binToData.find_first_of(kLevelSeparators, start);
    if (stop == std::string::npos) stop = binToData.size();
    const std::string level = binToData.substr(start, stop - start);
    start = stop + 1;
    if (level.empty() || level == ".") continue;
    if (level == "..") {
      shared.pop_back();
      shared = platform::FolderOfPath(shared);
      if (shared.empty()) shared = kSep;
      continue;
    }
    shared += level + kSep;
  }
  return platform::FolderExists(shared) ? shared : programFolder;
}

platform::Profile VerifierProfile() { return platform::Profile(kRegistryKey, kProfileName); }

bool FolderHoldsProfiles(const std::string& homeDir) {
  return !homeDir.empty() && platform::FileExists(homeDir + kInstallLogName);
}

std::string AppStartup::ProgramHomeDir() {
  const std::string folder = platform::ProgramFolder();
  return folder.size() > 260 ? std::string() : folder;
}

void AppStartup::FindFoldersIn(const std::string& homeDir, bool create) {
  AppFolders& f = folders;
  f.homeDir = homeDir;
  f.dataDir = ProgramDataFolder(f.homeDir);
  f.systemTemp = WithSep(platform::SystemTempFolder());
  const auto user = platform::UserName();
  const bool holdsProfiles = FolderHoldsProfiles(f.homeDir);
  // Without a user name the profile is the program's folder itself, where
  // only setup's installation may keep one.
  f.perUserDir = user && user->size() <= 500 ? PerUserRoot(f.homeDir) + *user + kSep
                 : holdsProfiles             ? f.homeDir
                                             : WithSep(platform::XdgDataHome()) + "quillseal" + kSep;

  f.userProfDir = profile_.GetProfileString(kSettingsSection, "UserProfDir", "");
  std::string misplaced;
  if (!f.userProfDir.empty() &&
      MisplacedProfile(f.userProfDir, f.homeDir, profile_.GetProfileString(kSettingsSection, "HomeDir", ""))) {
    misplaced = WithSep(f.userProfDir);
    f.userProfDir.clear();
  }
  f.firstRun = f.userProfDir.empty();
  if (f.firstRun) f.userProfDir = f.perUserDir;
  if (create) {
    // A profile folder that cannot be made falls back to the program's
    // folder only where profiles belong there; elsewhere to the user's own
    // data folder, or it stays as it is (unmade: the Trusted List cannot be
    // saved, and nothing lands in a shared installation).
    if (platform::EnsureFolderPath(f.userProfDir, false) == 0) {
      if (holdsProfiles) {
        f.userProfDir = f.homeDir;
      } else if (f.userProfDir != f.perUserDir && platform::EnsureFolderPath(f.perUserDir, false) != 0) {
        f.userProfDir = f.perUserDir;
      }
    }
  } else {
    // Only finding (qlcheck), a profile folder not made yet falls back to
    // where the list the first start would copy lies.
    f.userProfDir = MadeOr(f.userProfDir, misplaced.empty() ? f.dataDir : misplaced, false);
  }

  if (create && f.firstRun) {
    // The user's own list from a misplaced profile, else the installed one.
    const std::string installed =
        !misplaced.empty() && platform::FileExists(misplaced + "trust.db") ? misplaced + "trust.db" : f.dataDir + "trust.db";
    const std::string own = f.userProfDir + "trust.db";
    if (installed != own) platform::CopyFile(installed, own, false);
  }

  f.trustListPath = f.userProfDir + "trust.db";
  f.tempDir = MadeOr(f.userProfDir + "temp" + kSep, f.systemTemp, create);

  const std::string defaultTestDir = WithSep(platform::HomeFolder()) + "QLXtest" + kSep;
  f.testDir = MadeOr(profile_.GetProfileString(kSettingsSection, "TestDir", defaultTestDir), f.systemTemp, create);
  f.autoCheckDir = f.testDir + "autochk" + kSep;
  f.checkedDir = f.testDir + "checked.bak" + kSep;
  if (create) {
    platform::EnsureFolderPath(f.autoCheckDir, false);
    platform::EnsureFolderPath(f.checkedDir, false);
  }
  foldersFound_ = true;
}

bool AppStartup::AutoCheckFolderHasFiles() const {
  const auto entries = platform::ListFolder(folders.autoCheckDir);
  if (!entries) return false;
  for (const auto& e : *entries) {
    if ((e.attributes & (platform::kAttrDirectory | platform::kAttrHidden)) == 0 && e.size != 0) return true;
  }
  return false;
}

std::string AppStartup::AutoCheckQuestion() const {
  return "The auto-check folder:\n" + folders.autoCheckDir +
         "\nis not empty. Please note that the Quillseal Verifier automatically checks the digital signature "
         "of every file placed in the auto-check folder and then deletes the file. "
         "For this reason, you should not put any file you want to keep into this folder. "
         "If you want keep the files presently in the auto-check folder, you should answer \"No\" to this message box "
         "and then move them to a safe place before you start the Verifier again. "
         "If you answer \"Yes\" to this message box, the files in the auto-check folders will be automatically "
         "checked and then removed.\n\n"
         "Do you want to continue and lose all files in the auto-check folder?";
}

void AppStartup::FindOutputFoldersAndSettings(bool create) {
  AppFolders& f = folders;
  f.recoveredDir = MadeOr(f.testDir + "recovered" + kSep, f.systemTemp, create);
  f.unzippedDir = MadeOr(f.testDir + "unzipped" + kSep, f.systemTemp, create);
  settings.defInputDir = profile_.GetProfileString(kSettingsSection, "DefInputDir", f.testDir);
  settings.defOutputDir = profile_.GetProfileString(kSettingsSection, "DefOutputDir", f.recoveredDir);
  settings.defUnzipDir = profile_.GetProfileString(kSettingsSection, "DefUnzipDir", f.unzippedDir);
  settings.recoverChkRun = profile_.GetProfileInt(kSettingsSection, "RecoverChkRun", 1);
  settings.window = ReadWindowPlacement(profile_, kSettingsSection);
  settingsRead_ = true;
}

void AppStartup::WriteSettings() const {
  if (!foldersFound_) return;
  profile_.WriteProfileString(kSettingsSection, "HomeDir", folders.homeDir);
  profile_.WriteProfileString(kSettingsSection, "TestDir", folders.testDir);
  profile_.WriteProfileString(kSettingsSection, "UserProfDir", folders.userProfDir);
  if (!settingsRead_) return;
  profile_.WriteProfileString(kSettingsSection, "DefInputDir", settings.defInputDir);
  profile_.WriteProfileString(kSettingsSection, "DefOutputDir", settings.defOutputDir);
  profile_.WriteProfileString(kSettingsSection, "DefUnzipDir", settings.defUnzipDir);
  profile_.WriteProfileInt(kSettingsSection, "RecoverChkRun", settings.recoverChkRun);
  WriteWindowPlacement(profile_, kSettingsSection, settings.window);
}

}  // namespace qlx
