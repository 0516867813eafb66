#include "setup/install/installer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "installlog/install_log.h"
#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/verb_entries.h"
#include "setup/install/install_actions.h"
#include "setup/install/setup_texts.h"
#include "setup/zip/ziparchive.h"
#include "qlx_settings.h"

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
bool Ask(const std::string& text, const char* title) {
  return platform::MessageBox(text, title, MbButtons::YesNo, MbIcon::Error) == MbAnswer::Yes;
}

bool Exists(const std::string& path) {
  platform::FileInfo info;
  return platform::FileInfoOfLink(path, &info);
}

// The whole lines of a log file after its "Name:" line (those the removal
// engine acts on); none when it cannot be read.
std::vector<std::string> ReadLogEntries(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* f = platform::OpenStream(path, "rb");
  if (f == nullptr) return lines;
  lines = ReadWholeLines(f);
  std::fclose(f);
  if (!lines.empty() && lines.front().rfind(InstallLog::kName, 0) == 0) lines.erase(lines.begin());
  std::erase(lines, std::string());
  return lines;
}

// A file the installation replaces waits under a name of its own until the
// installation is complete (then it goes) or rolled back (then it returns).
struct SetAside {
  std::string path;
  std::string aside;
  bool usersOwn = false;  // not installed by us: kept for the uninstaller
};

// A registry key that existed before, with its values, to be put back.
struct KeySnapshot {
  platform::RootKey root;
  std::string path;
  std::vector<platform::RegValue> values;
};

// Only a regular file of our own: a symbolic link left in the folder is
// not followed to make its target executable.
void MakeExecutable(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return;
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

    if (!ArchiveIsSound() || !NothingToReplaceIsInUse()) return report_;

    if (CreateFolderLevels(report_.logPath) != 0) {
      Tell(kNoInstallFolderText, kSetupTitle);
      return report_;
    }
    // An installation already in the folder keeps its log until this one is
    // complete; the new log is written beside it and then takes its place.
    oldEntries_ = ReadLogEntries(report_.logPath);
    for (const std::string& line : oldEntries_) {
      if (line.rfind(InstallLog::kFile, 0) == 0) known_.insert(line.substr(InstallLog::kTagLength));
    }
    if (!ConfirmUsersFiles()) return report_;

    newLogPath_ = report_.logPath + kNewLogSuffix;
    if (platform::FolderExists(report_.logPath)) {  // the new log could never take its place
      Tell(kNoLogText, kSetupTitle);
      return report_;
    }
    platform::DeleteFile(newLogPath_);  // left by a run that was killed
    // Binary: WriteLogLine writes the CR LF itself (text mode on Windows
    // would make it CR CR LF).
    log_ = platform::OpenStream(newLogPath_, "w+bx");
    if (log_ == nullptr) {
      Tell(kNoLogText, kSetupTitle);
      return report_;
    }
    Write(InstallLog::kName, kDisplayName);

    if (!Install() || !Complete()) return Rollback();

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

  // A shortcut file that exists already is set aside like any other file.
  int Shortcut(const std::string& destFolder, const std::string& target, const std::string& arguments,
               const std::string& name, const std::string& linkFolder) {
    SetAsideIfPresent(platform::ShortcutPath(linkFolder, name));
    return CreateShortcut(destFolder, target, arguments, name, linkFolder, log_, folder_ + kEntryIcon,
                          kEntryCategories);
  }

  // An archive that cannot be read whole, or that would not install the
  // verifier, is refused before anything is written (not even the folder):
  // the message names the archive, the member and the reason.
  bool ArchiveIsSound() {
    ExtractFailure failure;
    if (InspectArchive(setupFolder_, kArchiveName, &entries_, &failure) == 0) {
      const std::string program = Program(kVerifierName);
      if (std::none_of(entries_.begin(), entries_.end(), [](const ArchiveEntry& e) { return !e.folder; }))
        failure = {kIncompleteArchiveTitle, "", kEmptyArchiveReason};
      else if (std::none_of(entries_.begin(), entries_.end(),
                            [&](const ArchiveEntry& e) { return !e.folder && e.name == program; }))
        failure = {kIncompleteArchiveTitle, "", NoVerifierReason(program)};
      else
        return true;
    }
    const std::string title = failure.title.empty() ? std::string(kSetupTitle) : failure.title;
    platform::MessageBox(setupFolder_ + kArchiveName + "\n" + FailureText(failure) + ".\n" + kNothingInstalledText,
                         title, MbButtons::Ok, MbIcon::Error);
    return false;
  }

  // A file of the installation that a running program holds (on Windows its
  // own program file) can be neither replaced nor removed again: the user is
  // told which, and nothing is written, so the installation there stays as
  // it is. False: end.
  bool NothingToReplaceIsInUse() const {
    std::vector<std::string> paths;
    for (const ArchiveEntry& entry : entries_) {
      if (!entry.folder && !entry.name.empty()) paths.push_back(folder_ + entry.name);
    }
    const std::string uninstaller = Program(kUninstallerName);
    paths.push_back(windowsFolder_ + uninstaller);
    paths.push_back(folder_ + uninstaller);
    std::string list;
    for (const std::string& path : paths) {
      if (platform::FileInUse(path)) list += "    " + path + "\n";
    }
    if (list.empty()) return true;
    platform::MessageBox(FilesInUseText(list), kFilesInUseTitle, MbButtons::Ok, MbIcon::Error);
    return false;
  }

  // Files of the archive that are in the folder already and that no log of
  // ours lists are the user's: the user is asked before anything is written,
  // and they are kept for the uninstaller to put back. False: end.
  bool ConfirmUsersFiles() {
    std::string list;
    for (const ArchiveEntry& entry : entries_) {
      const std::string& name = entry.name;
      // Names with control characters are refused by the extraction anyway.
      if (name.empty() || entry.folder ||
          std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        continue;
      const std::string path = folder_ + name;
      platform::FileInfo st;
      if (!platform::FileInfoOfLink(path, &st) || st.folder || known_.count(path)) continue;
      usersOwn_.insert(path);
      list += "    " + name + "\n";
    }
    if (usersOwn_.empty()) return true;
    return Ask(UsersFilesText(folder_, list), kUsersFilesTitle);
  }

  // Moves an existing file (or link) out of the way of a new one.
  void SetAsideIfPresent(const std::string& path) {
    platform::FileInfo st;
    if (!platform::FileInfoOfLink(path, &st) || st.folder) return;
    std::string aside = path + kReplacedSuffix;
    for (int n = 1; Exists(aside); ++n) aside = path + kReplacedSuffix + std::to_string(n);
    if (!platform::MoveFile(path, aside)) return;  // then it cannot be replaced either
    asides_.push_back({path, aside, usersOwn_.count(path) > 0});
  }

  // A key that exists already is not ours to remove in a rollback; its
  // values are put back instead.
  void RememberKey(platform::RootKey root, const std::string& path, const std::string& logLine) {
    if (!platform::Registry::KeyExists(root, path)) return;
    existed_.insert(logLine);
    keys_.push_back({root, path, platform::Registry::ListValues(root, path)});
  }

  // The new log takes the old one's place, listing what both installed; the
  // files set aside go, except the user's, which are kept for the uninstaller.
  bool Complete() {
    std::fflush(log_);
    const std::vector<std::string> written = ReadLogEntries(newLogPath_);
    std::set<std::string> have(written.begin(), written.end());
    for (SetAside& a : asides_) {
      if (!a.usersOwn) continue;
      const std::string kept = KeptCopyPath(a.path);
      CreateFolderLevels(kept);
      // One that cannot be moved stays where it was set aside, never deleted.
      if (platform::MoveFile(a.aside, kept)) {
        Write(InstallLog::kKept, a.path);
        a.aside = kept;
      }
    }
    // A replaced file that a program started meanwhile still runs from (on
    // Windows it can be renamed but not deleted) is listed, so that the
    // uninstaller removes it once it has ended.
    for (const SetAside& a : asides_) {
      if (!a.usersOwn && platform::FileInUse(a.aside) && have.insert(InstallLog::kFile + a.aside).second)
        Write(InstallLog::kFile, a.aside);
    }
    for (const std::string& line : oldEntries_) {
      if (have.insert(line).second && line.size() >= InstallLog::kTagLength)
        Write(line.substr(0, InstallLog::kTagLength).c_str(), line.substr(InstallLog::kTagLength));
    }
    if (std::fflush(log_) != 0 || !platform::SyncFile(platform::DescriptorOf(log_))) return false;
    // Closed before it is put in place: Windows renames no open file.
    const bool closed = std::fclose(log_) == 0;
    log_ = nullptr;
    if (!closed || !platform::ReplaceFile(newLogPath_, report_.logPath)) return false;
    for (const SetAside& a : asides_) {
      if (!a.usersOwn) platform::DeleteFile(a.aside);
    }
    return true;
  }

  // Steps from the archive to the user entries; false: roll back.
  bool Install() {
    const int extracted = ExtractArchive(
        setupFolder_, kArchiveName, folder_,
        [this](const std::string& path) {
          SetAsideIfPresent(path);
          Write(InstallLog::kFile, path);
        },
        env_.progress, &failure_);
    if (extracted != 0) {
      extractionFailed_ = true;
      return false;
    }
    for (const char* name : kArchivePrograms) MakeExecutable(folder_ + Program(name));

    // A Trusted List already in the folder is the user's and stays as it is.
    CopyToFolder(setupFolder_, kTrustListSource, folder_, log_, false, kTrustListInstalled);

    const std::string uninstaller = Program(kUninstallerName);
    bool registerUninstaller = true;
    SetAsideIfPresent(windowsFolder_ + uninstaller);
    if (CopyToFolder(setupFolder_, uninstaller, windowsFolder_, nullptr, true) == 0) {
      report_.uninstallerFolder = windowsFolder_;
    } else if (SetAsideIfPresent(folder_ + uninstaller),
               CopyToFolder(setupFolder_, uninstaller, folder_, nullptr, true) == 0) {
      report_.uninstallerFolder = folder_;
    } else {
      if (!Ask(kUninstallSetupText, kUninstallSetupTitle)) return false;
      registerUninstaller = false;
    }
    const std::string uninstallerFolder = report_.uninstallerFolder.empty() ? windowsFolder_ : report_.uninstallerFolder;
    const std::string entry = std::string(kUninstallKey) + "\\" + kKeyName;
    RememberKey(platform::RootKey::HKLM, entry, InstallLog::kHKLM + entry);
    if (registerUninstaller) {
      // The list of installed programs shows the program's icon, version,
      // publisher and the size of what was installed (the files the log
      // lists so far and the uninstaller's copy).
      std::vector<std::string> installed{report_.uninstallerFolder + uninstaller};
      std::fflush(log_);
      for (const std::string& line : ReadLogEntries(newLogPath_)) {
        if (line.rfind(InstallLog::kFile, 0) == 0) installed.push_back(line.substr(InstallLog::kTagLength));
      }
      const UninstallEntryDetails details{folder_ + Program(kVerifierName), QLX_VERSION_TEXT, kPublisher,
                                          SizeInKiB(installed)};
      RegisterUninstaller(kKeyName, kDisplayName, UninstallCommand(uninstallerFolder + uninstaller, report_.logPath),
                          log_, &details);
    }

    // Quoted when the folder holds a blank, so the command splits into the
    // program and the file. The file managers' entries come with the verb,
    // as the verifier's own switch makes them; their result is ignored too.
    const std::string verb = std::string("*\\shell\\") + kVerbName;
    RememberKey(platform::RootKey::HKCR, verb + "\\command", InstallLog::kHKCR + verb + "\\command");
    RememberKey(platform::RootKey::HKCR, verb, InstallLog::kHKCR + verb);
    const std::string verifier = folder_ + Program(kVerifierName);
    for (const std::string& path : platform::VerbEntryPaths()) SetAsideIfPresent(path);
    if (RegisterShellVerb(kVerbName, kVerbCaption, platform::JoinCommandLine({verifier}) + " \"%1\"", log_) == 0)
      CreateVerbEntries(verifier, log_);

    std::string shellFolder;
    if (choices_.desktopOption) {
      if (GetShellFolder("Desktop", &shellFolder) != 0 ||
          Shortcut(folder_, Program(kVerifierName), "", kDisplayName, shellFolder) != 0) {
        if (!Ask(kDesktopShortcutText, kShortcutTitle)) return false;
      }
    }
    // Where the Start menu is the Programs menu (as on this desktop, which
    // lists the submenu's entries too), the submenu's entry is that item.
    if (choices_.startMenuOption && !StartMenuIsProgramsMenu()) {
      if (GetShellFolder("Start Menu", &shellFolder) != 0 ||
          Shortcut(folder_, Program(kVerifierName), "", kDisplayName, shellFolder) != 0) {
        if (!Ask(kStartMenuText, kStartMenuTitle)) return false;
      }
    }

    std::string submenu;
    if (GetShellFolder("Programs", &shellFolder) == 0 && platform::FolderExists(WithSep(shellFolder) + kKeyName))
      existed_.insert(InstallLog::kDir + WithSep(WithSep(shellFolder) + kKeyName));
    if (GetShellFolder("Programs", &shellFolder) != 0 || MakeSubfolder(shellFolder, kKeyName, &submenu, log_) != 0) {
      if (!Ask(kSubmenuErrorText, kShortcutTitle)) return false;
    } else {
      report_.submenuFolder = submenu;
      // Each entry is tried even when one before it failed.
      int failed = 0;
      failed |= Shortcut(folder_, Program(kVerifierName), "", kSubmenuVerifier, submenu);
      failed |= Shortcut(folder_, kReadMeName, "", kSubmenuReadMe, submenu);
      failed |= Shortcut(folder_, kHelpEntryFile, "", kSubmenuHelp, submenu);
      // The log's path as one quoted argument, whatever it holds.
      failed |= Shortcut(uninstallerFolder, uninstaller, platform::detail::QuoteArgument(report_.logPath, false),
                         kSubmenuUninstall, submenu);
      if (failed != 0 && !Ask(kSubmenuEntriesText, kSubmenuEntriesTitle)) return false;
    }

    for (const char* key : kUserSettingsKeys) Write(InstallLog::kUKCU, key);
    return true;
  }

  bool StartMenuIsProgramsMenu() const {
    std::string start, programs;
    if (GetShellFolder("Start Menu", &start) != 0 || GetShellFolder("Programs", &programs) != 0) return false;
    std::error_code ec1, ec2;
    return std::filesystem::weakly_canonical(start, ec1) == std::filesystem::weakly_canonical(programs, ec2) &&
           !ec1 && !ec2;
  }

  // Removes what this run made, from the lines written so far, but nothing
  // that was there before it: those files come back from where they were
  // set aside, those keys get their values back, and the old log (still in
  // its place) stays valid for the uninstaller.
  InstallReport Rollback() {
    // After an extraction that failed, the box names the member and why.
    std::string text = kRollbackText;
    if (extractionFailed_ && !failure_.reason.empty()) text += "\n\n" + FailureText(failure_) + ".";
    platform::MessageBox(text, kRollbackTitle, MbButtons::Ok, MbIcon::Error);
    if (log_ != nullptr) std::fflush(log_);
    std::FILE* made = std::tmpfile();
    if (made != nullptr) {
      WriteLogLine(made, InstallLog::kName, kDisplayName);
      for (const std::string& line : ReadLogEntries(newLogPath_)) {
        if (!existed_.count(line) && line.size() >= InstallLog::kTagLength)
          WriteLogLine(made, line.substr(0, InstallLog::kTagLength).c_str(), line.substr(InstallLog::kTagLength));
      }
      RemoveInstalledItems(made, InstallLog::kGeneralGroup);
      std::fclose(made);
    }
    for (const KeySnapshot& k : keys_) {
      platform::Registry::CreateKey(k.root, k.path);
      // Values this run added (an older entry had fewer) go again.
      for (const platform::RegValue& now : platform::Registry::ListValues(k.root, k.path)) {
        if (std::none_of(k.values.begin(), k.values.end(), [&](const platform::RegValue& v) {
              return platform::EqualIgnoringAsciiCase(v.name, now.name);
            }))
          platform::Registry::DeleteValue(k.root, k.path, now.name);
      }
      for (const platform::RegValue& v : k.values) platform::Registry::SetValue(k.root, k.path, v);
    }
    for (auto a = asides_.rbegin(); a != asides_.rend(); ++a) platform::MoveFile(a->aside, a->path);
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
    std::this_thread::sleep_for(env_.settle);
    platform::DeleteFile(newLogPath_);
    report_.outcome = InstallOutcome::RolledBack;
    return report_;
  }

  const std::string setupFolder_;
  const std::string folder_;
  const SetupChoices choices_;
  const InstallEnvironment& env_;
  std::string windowsFolder_;
  std::FILE* log_ = nullptr;
  std::string newLogPath_;
  std::vector<std::string> oldEntries_;  // the log of an installation already there
  std::set<std::string> known_;          // the files it lists
  std::set<std::string> usersOwn_;       // files of the archive's names that no log lists
  std::vector<SetAside> asides_;
  std::set<std::string> existed_;        // log lines of things that were there before
  std::vector<KeySnapshot> keys_;
  std::vector<ArchiveEntry> entries_;    // the archive's members, checked before anything is written
  ExtractFailure failure_;               // why the extraction failed
  bool extractionFailed_ = false;
  InstallReport report_;
};

}  // namespace

InstallReport RunInstallation(const std::string& setupFolder, const SetupChoices& choices,
                              const InstallEnvironment& environment) {
  return Installation(setupFolder, choices, environment).Run();
}

}  // namespace qlx::setup
