// UninstallQLX: started by the system's list of installed programs or the
// "Uninstall" shortcut, with the install log's path as its command line;
// `UninstallQLX --unattended [--remove-settings] LOG` for scripts.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/messagebox.h"
#ifndef _WIN32
#include "platform/gui/wx_messagebox.h"
#endif
#include "uninstall/uninstall.h"

int main(int argc, char** argv) {
  // Windows hands over the command line as the uninstall entry or the
  // shortcut wrote it: its text after the program is the log's path, blanks
  // and all (a path with blanks split into arguments would lose repeated
  // blanks). Elsewhere the arguments are joined again.
  const std::optional<std::string> tail = qlx::platform::CommandLineTail();
  const qlx::UninstallArguments args =
      tail ? qlx::ParseUninstallCommandTail(*tail) : qlx::ParseUninstallArguments(argc, argv);
  if (args.help) {
    std::fputs(qlx::kUninstallHelp, stdout);
    return 0;
  }
  // Unattended, the boxes are printed and answered without any dialog, so
  // no window (nor, here, the toolkit) is started and no display is needed.
  if (args.unattended) {
    qlx::platform::SetMessageBoxImpl(qlx::UnattendedAnswers(args.removeSettings));
  } else {
#ifdef _WIN32
    qlx::platform::InstallSystemMessageBox();  // MessageBoxW itself
#else
    qlx::platform::InstallWxMessageBoxStartingToolkit(argc, argv);
#endif
  }
  try {
    qlx::RunUninstaller(args.logPath);
  } catch (...) {
    // Whatever happened, the uninstaller ends with exit code 0.
  }
  if (args.unattended) {
    qlx::platform::SetMessageBoxImpl(nullptr);
  } else {
#ifdef _WIN32
    qlx::platform::SetMessageBoxImpl(nullptr);
#else
    qlx::platform::RemoveWxMessageBox();
#endif
  }
  return 0;
}
