// Where the verifier keeps its things: the program's folder, the user's
// profile folder with the Trusted List, the test folder with the auto-check,
// checked, recovered and unzipped folders, and the remembered settings. The
// window's start-up makes the folders; qlcheck only finds them.
#pragma once

#include <optional>
#include <string>

#include "platform/registry.h"
#include "verifier/window_placement.h"

namespace qlx {

inline constexpr const char* kRegistryKey = "Corvanta\\QLX Verifier";
inline constexpr const char* kProfileName = "qlver";
inline constexpr const char* kSettingsSection = "QLX Verifier";

// The folder of the program's shared files in an installation that puts the
// programs in <prefix>/bin: <prefix>/share/quillseal-verifier/.
inline constexpr const char* kSharedFilesFolder = "quillseal-verifier";

// Where the program's shared files lie (res/, help/ and the installed
// trust.db), given the program's folder (ending in "/"): that folder itself
// when it holds res/ (the setup program's layout and the build tree);
// otherwise the installed shared-files folder, reached from the program's
// folder by the relative path the build was configured with
// (QLX_BIN_TO_DATA, by default ../share/quillseal-verifier), when it exists
// (a package or `cmake --install` into any prefix); otherwise the program's
// folder.
std::string ProgramDataFolder(const std::string& programFolder);
// The same with another relative path from the program's folder.
std::string ProgramDataFolder(const std::string& programFolder, const std::string& binToData);

// The setup program's install log, which it leaves in the folder it
// installed the programs into.
inline constexpr const char* kInstallLogName = "deinst.lst";

// Whether the program folder `homeDir` holds the users' profile folders: only
// an installation made by setup does (its install log is there). A package or
// an installation into a prefix is shared and never receives user data, not
// even root's.
bool FolderHoldsProfiles(const std::string& homeDir);

struct AppFolders {
  std::string homeDir;       // the program's folder
  std::string dataDir;       // its shared files (ProgramDataFolder)
  std::string systemTemp;    // the system's temporary folder
  std::string perUserDir;    // where a new user's profile goes
  std::string userProfDir;
  std::string tempDir;
  std::string trustListPath;
  std::string testDir;
  std::string autoCheckDir;
  std::string checkedDir;
  std::string recoveredDir;
  std::string unzippedDir;
  bool firstRun = false;
};

struct AppSettings {
  std::string defInputDir;
  std::string defOutputDir;
  std::string defUnzipDir;
  int recoverChkRun = 1;
  // The main window's rectangle, maximised state and bars.
  WindowPlacement window;
};

// The verifier's settings profile: HKCU "Software\Corvanta\QLX Verifier\qlver".
platform::Profile VerifierProfile();

class AppStartup {
 public:
  AppStartup() : profile_(VerifierProfile()) {}

  AppFolders folders;
  AppSettings settings;

  // The program's folder, from the program's own file (never from the name
  // it was started by); "" when unknown or longer than 260 characters.
  static std::string ProgramHomeDir();

  // From the program's folder to the checked folder, in start-up order.
  // With `create`, missing folders are made (falling back as start-up does)
  // and a first run gets a copy of the installed Trusted List; without it
  // nothing on disk changes.
  void FindFolders(bool create) { FindFoldersIn(ProgramHomeDir(), create); }
  // The same for a program whose folder is `homeDir` (ending in "/").
  void FindFoldersIn(const std::string& homeDir, bool create);
  // True when the auto-check folder holds a file that is neither a folder
  // nor hidden nor empty.
  bool AutoCheckFolderHasFiles() const;
  // The question asked then, and its title.
  std::string AutoCheckQuestion() const;
  static constexpr const char* kAutoCheckTitle = "Auto-Check Folder Not Empty";
  // The recovered and unzipped folders, then the remembered settings.
  void FindOutputFoldersAndSettings(bool create);
  // At exit: all seven settings and the window's placement once the
  // settings were read, else only the first three.
  void WriteSettings() const;

 private:
  platform::Profile profile_;
  bool settingsRead_ = false;
  bool foldersFound_ = false;
};

}  // namespace qlx
