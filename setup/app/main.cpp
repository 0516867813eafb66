// setup: installs the Quillseal Verifier from the folder that holds this
// program, data1.qlz, Trust.db and UninstallQLX. Without options it asks
// its three questions in the wizard; `setup --unattended ...` takes the
// answers from its options, shows no window and prints its messages.
//
// Exit codes: 0 complete, 1 rolled back, 2 ended before the install log
// existed (a refused start or archive, a cancelled wizard or a bad command
// line).
#include <cstdio>
#include <string>

#include "platform/messagebox.h"
#include "setup/gui/setup_app.h"
#include "setup/install/install_actions.h"
#include "setup/install/installer.h"
#include "setup/install/unattended.h"

namespace {

using qlx::setup::InstallOutcome;

constexpr int kEndedBeforeLog = static_cast<int>(InstallOutcome::EndedBeforeLog);

int Unattended(const std::string& setupFolder, const qlx::setup::SetupCommandLine& options) {
  qlx::platform::SetMessageBoxImpl(qlx::setup::UnattendedAnswer);
  const qlx::setup::InstallReport report =
      qlx::setup::RunInstallation(setupFolder, qlx::setup::UnattendedChoices(options));
  return static_cast<int>(report.outcome);
}

}  // namespace

int main(int argc, char** argv) {
  qlx::setup::SetupCommandLine options;
  std::string error;
  if (!qlx::setup::ParseSetupCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "setup: %s\n%s", error.c_str(), qlx::setup::kUsage);
    return kEndedBeforeLog;
  }
  if (options.help) {
    std::fputs(qlx::setup::kHelp, stdout);
    return 0;
  }
  const std::string setupFolder = qlx::setup::SetupFolderOf(argc > 0 ? argv[0] : "");
  if (options.unattended) return Unattended(setupFolder, options);
  return qlx::setup::gui::RunInteractiveSetup(argc, argv, setupFolder);
}
