#include "verifier/app_folders.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"
#include "qlx_settings.h"

namespace qlx {
namespace {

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

// A program folder the user can write to holds the per-user folders, as a
// per-user installation does; a shared one (installed by root) does not, and
// the profile then goes to the user's data folder. So does every installation
// into a prefix (shared files in ../share/): its bin/ folder is no place for
// profiles even where it is writable, as /usr/bin is for root.
std::string PerUserRoot(const std::string& homeDir, const std::string& dataDir) {
  if (!homeDir.empty() && dataDir == homeDir && platform::FolderWritable(homeDir)) return homeDir;
  return WithSep(platform::XdgDataHome()) + "quillseal" + kSep;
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

std::string AppStartup::HomeDirOf(const std::string& programToken) {
  std::string token = programToken;
  std::erase(token, '"');
  const std::string full = platform::ProgramPath(token);
  if (full.empty() || full.size() > 260) return "";
  return platform::FolderOfPath(full);
}

void AppStartup::FindFolders(const std::string& programToken, bool create) {
  AppFolders& f = folders;
  f.homeDir = HomeDirOf(programToken);
  f.dataDir = ProgramDataFolder(f.homeDir);
  f.systemTemp = WithSep(platform::SystemTempFolder());
  const auto user = platform::UserName();
  f.perUserDir = user && user->size() <= 500 ? PerUserRoot(f.homeDir, f.dataDir) + *user + kSep : f.homeDir;

  f.userProfDir = profile_.GetProfileString(kSettingsSection, "UserProfDir", "");
  f.firstRun = f.userProfDir.empty();
  if (f.firstRun) f.userProfDir = f.perUserDir;
  // Only finding (qlcheck), a profile folder not made yet falls back to the
  // folder of the installed list, which the first start would copy.
  f.userProfDir = MadeOr(f.userProfDir, create ? f.homeDir : f.dataDir, create);

  if (create && f.firstRun) {
    const std::string installed = f.dataDir + "trust.db";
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
