// UninstallQLX: started by the system's list of installed programs or the
// "Uninstall" shortcut, with the install log's path as its command line;
// `UninstallQLX --unattended [--remove-settings] LOG` for scripts.
#include <cstdio>

#include "platform/gui/wx_messagebox.h"
#include "platform/messagebox.h"
#include "uninstall/uninstall.h"

int main(int argc, char** argv) {
  const qlx::UninstallArguments args = qlx::ParseUninstallArguments(argc, argv);
  if (args.help) {
    std::fputs(qlx::kUninstallHelp, stdout);
    return 0;
  }
  // Unattended, the boxes are printed and answered without any dialog, so
  // the toolkit is not even started and no display is needed.
  if (args.unattended) {
    qlx::platform::SetMessageBoxImpl(qlx::UnattendedAnswers(args.removeSettings));
  } else {
    qlx::platform::InstallWxMessageBoxStartingToolkit(argc, argv);
  }
  try {
    qlx::RunUninstaller(args.logPath);
  } catch (...) {
    // Whatever happened, the uninstaller ends with exit code 0.
  }
  if (args.unattended) {
    qlx::platform::SetMessageBoxImpl(nullptr);
  } else {
    qlx::platform::RemoveWxMessageBox();
  }
  return 0;
}
