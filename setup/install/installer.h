// The installation itself, after the wizard: unpacks the archive, copies the
// Trusted List and the uninstaller, registers the uninstaller and the
// Explorer verb, makes the shortcuts and the Programs submenu, and writes
// every step into the install log; a failure the user does not want to go
// on from is undone from that log.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "setup/install/wizard.h"

namespace qlx {
class ExtractProgress;
}

namespace qlx::setup {

enum class InstallOutcome {
  Complete = 0,        // "Installation Complete" was shown
  RolledBack = 1,      // the log existed; what it listed was removed
  EndedBeforeLog = 2,  // ended with a message before the log was created
};

struct InstallEnvironment {
  // The extraction's progress window (none: no window).
  ExtractProgress* progress = nullptr;
  // Opens the new Programs submenu folder in a file-manager window at the
  // end; empty: no window is opened.
  std::function<void(const std::string& folder)> openFolder;
  // The pause between closing the log and deleting it in a rollback.
  std::chrono::milliseconds settle{500};
};

// What the installation made, for the caller and for tests.
struct InstallReport {
  InstallOutcome outcome = InstallOutcome::EndedBeforeLog;
  std::string logPath;
  std::string uninstallerFolder;  // "" when no copy of the uninstaller was made
  std::string submenuFolder;      // "" when the submenu was not made
};

// The programs the archive carries; the archive keeps no permissions, so
// they are made executable once unpacked.
inline constexpr const char* kArchivePrograms[] = {"qlver", "qlcheck"};

// Runs the installation for the wizard's answers from the setup folder
// (which holds data1.qlz, Trust.db and UninstallQLX). Every message goes
// through platform::MessageBox.
InstallReport RunInstallation(const std::string& setupFolder, const SetupChoices& choices,
                              const InstallEnvironment& environment = {});

}  // namespace qlx::setup
