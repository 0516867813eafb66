#include "setup/install/installer.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include "installlog/install_log.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "setup/install/install_actions.h"
#include "setup/install/setup_texts.h"
#include "setup/zip/ziparchive.h"

namespace qlx::setup {
namespace {

using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;

std::string Program(const char* name) { return name + std::string(platform::kExeSuffix); }

void Tell(const char* text, const char* title, MbIcon icon = MbIcon::Error) {
  platform::MessageBox(text, title, MbButtons::Ok, icon);
}

// "Do you want to continue?": true to go on.
bool Ask(const char* text, const char* title) {
  return platform::MessageBox(text, title, MbButtons::YesNo, MbIcon::Error) == MbAnswer::Yes;
}

void MakeExecutable(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_exec | perms::group_exec | perms::others_exec,
                               std::filesystem::perm_options::add, ec);
}

class Installation {
 public:
  Installation(const std::string& setupFolder, const SetupChoices& choices, const InstallEnvironment& env)
      : setupFolder_(WithSep(setupFolder)), folder_(WithSep(choices.installFolder)), choices_(choices), env_(env) {}

  InstallReport Run() {
    report_.logPath = folder_ + InstallLog::kFileName;

    windowsFolder_ = platform::WindowsFolder();
    if (windowsFolder_.empty() || windowsFolder_.size() > 260) {
      Tell(kNoWindowsFolderText, kNoWindowsFolderTitle);
      return report_;
    }
    windowsFolder_ = WithSep(windowsFolder_);

    if (CreateFolderLevels(report_.logPath) != 0) {
      Tell(kNoInstallFolderText, kSetupTitle);
      return report_;
    }
    log_ = std::fopen(report_.logPath.c_str(), "w+");
    if (log_ == nullptr) {
      Tell(kNoLogText, kSetupTitle);
      return report_;
    }
    Write(InstallLog::kName, kDisplayName);

    if (!Install()) return Rollback();

    std::fclose(log_);
    log_ = nullptr;
    if (!report_.submenuFolder.empty() && env_.openFolder) env_.openFolder(report_.submenuFolder);
    Tell(kCompleteText, kCompleteTitle, MbIcon::None);
    report_.outcome = InstallOutcome::Complete;
    return report_;
  }

 private:
  void Write(const char* tag, const std::string& argument) {
    WriteLogLine(log_, tag, argument);
    std::fflush(log_);
  }

  // Steps from the archive to the user entries; false: roll back.
  bool Install() {
    const int extracted = ExtractArchive(
        setupFolder_, kArchiveName, folder_,
        [this](const std::string& path) { Write(InstallLog::kFile, path); }, env_.progress);
    if (extracted != 0) return false;
    for (const char* name : kArchivePrograms) MakeExecutable(folder_ + Program(name));

    // A Trusted List already in the folder is the user's and stays as it is.
    CopyToFolder(setupFolder_, kTrustListSource, folder_, log_, false, kTrustListInstalled);

    const std::string uninstaller = Program(kUninstallerName);
    bool registerUninstaller = true;
    if (CopyToFolder(setupFolder_, uninstaller, windowsFolder_, nullptr, true) == 0) {
      report_.uninstallerFolder = windowsFolder_;
    } else if (CopyToFolder(setupFolder_, uninstaller, folder_, nullptr, true) == 0) {
      report_.uninstallerFolder = folder_;
    } else {
      if (!Ask(kUninstallSetupText, kUninstallSetupTitle)) return false;
      registerUninstaller = false;
    }
    const std::string uninstallerFolder = report_.uninstallerFolder.empty() ? windowsFolder_ : report_.uninstallerFolder;
    if (registerUninstaller)
      RegisterUninstaller(kKeyName, kDisplayName, UninstallCommand(uninstallerFolder + uninstaller, report_.logPath), log_);

    // Quoted when the folder holds a blank, so the command splits into the
    // program and the file.
    RegisterShellVerb(kVerbName, kVerbCaption,
                      platform::JoinCommandLine({folder_ + Program(kVerifierName)}) + " \"%1\"", log_);

    std::string shellFolder;
    if (choices_.desktopOption) {
      if (GetShellFolder("Desktop", &shellFolder) != 0 ||
          CreateShortcut(folder_, Program(kVerifierName), "", kDisplayName, shellFolder, log_) != 0) {
        if (!Ask(kDesktopShortcutText, kShortcutTitle)) return false;
      }
    }
    if (choices_.startMenuOption) {
      if (GetShellFolder("Start Menu", &shellFolder) != 0 ||
          CreateShortcut(folder_, Program(kVerifierName), "", kDisplayName, shellFolder, log_) != 0) {
        if (!Ask(kStartMenuText, kStartMenuTitle)) return false;
      }
    }

    std::string submenu;
    if (GetShellFolder("Programs", &shellFolder) != 0 || MakeSubfolder(shellFolder, kKeyName, &submenu, log_) != 0) {
      if (!Ask(kSubmenuErrorText, kShortcutTitle)) return false;
    } else {
      report_.submenuFolder = submenu;
      // Each entry is tried even when one before it failed.
      int failed = 0;
      failed |= CreateShortcut(folder_, Program(kVerifierName), "", kSubmenuVerifier, submenu, log_);
      failed |= CreateShortcut(folder_, kReadMeName, "", kSubmenuReadMe, submenu, log_);
      failed |= CreateShortcut(folder_, kHelpEntryFile, "", kSubmenuHelp, submenu, log_);
      failed |= CreateShortcut(uninstallerFolder, uninstaller, report_.logPath, kSubmenuUninstall, submenu, log_);
      if (failed != 0 && !Ask(kSubmenuEntriesText, kSubmenuEntriesTitle)) return false;
    }

    for (const char* key : kUserSettingsKeys) Write(InstallLog::kUKCU, key);
    return true;
  }

  InstallReport Rollback() {
    Tell(kRollbackText, kRollbackTitle);
    RemoveInstalledItems(log_, InstallLog::kGeneralGroup);
    std::fclose(log_);
    log_ = nullptr;
    std::this_thread::sleep_for(env_.settle);
    platform::DeleteFile(report_.logPath);
    report_.outcome = InstallOutcome::RolledBack;
    return report_;
  }

  const std::string setupFolder_;
  const std::string folder_;
  const SetupChoices choices_;
  const InstallEnvironment& env_;
  std::string windowsFolder_;
  std::FILE* log_ = nullptr;
  InstallReport report_;
};

}  // namespace

InstallReport RunInstallation(const std::string& setupFolder, const SetupChoices& choices,
                              const InstallEnvironment& environment) {
  return Installation(setupFolder, choices, environment).Run();
}

}  // namespace qlx::setup
