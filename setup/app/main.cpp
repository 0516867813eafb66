// setup: installs the Quillseal Verifier from the folder that holds this
// program, data1.qlz, Trust.db and UninstallQLX. Without options it asks
// its three questions in the wizard; `setup --unattended ...` takes the
// answers from its options, shows no window and prints its messages.
//
// Exit codes: 0 complete, 1 rolled back, 2 ended before the install log
// existed (a refused start, a cancelled wizard or a bad command line).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "platform/messagebox.h"
#include "platform/shell.h"
#include "setup/gui/setup_windows.h"
#include "setup/install/install_actions.h"
#include "setup/install/installer.h"
#include "setup/install/unattended.h"
#include "setup/install/wizard.h"
#ifdef QLX_SETUP_WX_MESSAGEBOX
#include "platform/gui/wx_messagebox.h"
#endif

namespace {

using qlx::setup::InstallOutcome;

constexpr int kEndedBeforeLog = static_cast<int>(InstallOutcome::EndedBeforeLog);

class SetupApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    return true;
  }
};

int Unattended(const std::string& setupFolder, const qlx::setup::SetupCommandLine& options) {
  qlx::platform::SetMessageBoxImpl(qlx::setup::UnattendedAnswer);
  const qlx::setup::InstallReport report =
      qlx::setup::RunInstallation(setupFolder, qlx::setup::UnattendedChoices(options));
  return static_cast<int>(report.outcome);
}

bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

int Interactive(int argc, char** argv, const std::string& setupFolder) {
  wxApp::SetInstance(new SetupApp);
  if (!HaveDisplay() || !wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "setup: cannot open a window here; to install without one, run\n  %s", qlx::setup::kUsage);
    return kEndedBeforeLog;
  }
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return kEndedBeforeLog;
  }
#ifdef QLX_SETUP_WX_MESSAGEBOX
  qlx::platform::InstallWxMessageBox();
#endif
  int code = kEndedBeforeLog;
  {
    qlx::setup::gui::WxWizardPages pages;
    qlx::setup::SetupChoices choices;
    if (qlx::setup::RunWizard(pages, &choices)) {
      qlx::setup::gui::WxExtractProgress progress;
      qlx::setup::InstallEnvironment environment;
      environment.progress = &progress;
      environment.openFolder = [](const std::string& folder) { qlx::platform::OpenFolderWindow(folder); };
      code = static_cast<int>(qlx::setup::RunInstallation(setupFolder, choices, environment).outcome);
    }
  }
#ifdef QLX_SETUP_WX_MESSAGEBOX
  qlx::platform::RemoveWxMessageBox();
#endif
  wxEntryCleanup();
  return code;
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
  return Interactive(argc, argv, setupFolder);
}
