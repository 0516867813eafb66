/*
 * Runs the wizard and then the installation inside a wxWidgets that is started and cleaned up by
 * hand. The wizard fills one set of choices, and the installation reads them while the progress
 * window reports. The exit code stays at the ended-before-log value until the installation yields
 * an outcome.
 */
#include "setup/gui/setup_app.h"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "platform/shell.h"
#include "setup/gui/setup_windows.h"
#include "setup/install/installer.h"
#include "setup/install/unattended.h"
#include "setup/install/wizard.h"
#ifdef QLX_SETUP_WX_MESSAGEBOX
#include "platform/gui/wx_messagebox.h"
#endif

namespace qlx::setup::gui {
namespace {

constexpr int kEndedBeforeLog = static_cast<int>(InstallOutcome::EndedBeforeLog);

class SetupApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    return true;
  }
};

// A variable that is set but empty counts as no display.
bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int RunInteractiveSetup(int argc, char** argv, const std::string& setupFolder) {
  wxApp::SetInstance(new SetupApp);
  // The display test comes first, so wxEntryStart is not even tried without one.
  if (!HaveDisplay() || !wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "setup: cannot open a window here; to install without one, run\n  %s", kUsage);
    return kEndedBeforeLog;
  }
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return kEndedBeforeLog;
  }
#ifdef QLX_SETUP_WX_MESSAGEBOX
  platform::InstallWxMessageBox();
#endif
  int code = kEndedBeforeLog;
  {
    // This scope ends before wxEntryCleanup, because closing the progress window still needs a
    // running toolkit.
    WxWizardPages pages;
    SetupChoices choices;
    if (RunWizard(pages, &choices)) {
      WxExtractProgress progress;
      InstallEnvironment environment;
      environment.progress = &progress;
      environment.openFolder = [](const std::string& folder) { platform::OpenFolderWindow(folder); };
      code = static_cast<int>(RunInstallation(setupFolder, choices, environment).outcome);
    }
  }
#ifdef QLX_SETUP_WX_MESSAGEBOX
  platform::RemoveWxMessageBox();
#endif
  wxEntryCleanup();
  return code;
}

}  // namespace qlx::setup::gui
