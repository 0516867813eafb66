// UninstallQLX: started by the system's list of installed programs or the
// "Uninstall" shortcut, with the install log's path as its command line.
#include <cstdlib>

#include "platform/gui/wx_messagebox.h"
#include "uninstall/uninstall.h"

int main(int argc, char** argv) {
  // With scripted answers the boxes are printed and answered without any
  // dialog, so the toolkit is not even started and no display is needed.
  const bool scripted = std::getenv("QLX_MESSAGEBOX_ANSWERS") != nullptr;
  if (!scripted) qlx::platform::InstallWxMessageBoxStartingToolkit(argc, argv);
  try {
    qlx::RunUninstaller(qlx::UninstallCommandLine(argc, argv));
  } catch (...) {
    // Whatever happened, the uninstaller ends with exit code 0.
  }
  if (!scripted) qlx::platform::RemoveWxMessageBox();
  return 0;
}
