// UninstallQLX: started by the system's list of installed programs or the
// "Uninstall" shortcut, with the install log's path as its command line;
// `UninstallQLX --unattended [--remove-settings] LOG` for scripts.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/console.h"
#include "platform/messagebox.h"
#else
#include "platform/gui/wx_messagebox.h"
#include "platform/messagebox.h"
#endif
#include "uninstall/uninstall.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The arguments come in UTF-8 from the UTF-16 command line.
  const std::vector<std::string> utf8 = qlx::platform::CommandLineArguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (const std::string& a : utf8) utf8Argv.push_back(const_cast<char*>(a.c_str()));
  utf8Argv.push_back(nullptr);
  argc = static_cast<int>(utf8.size());
  argv = utf8Argv.data();
#endif
  const qlx::UninstallArguments args = qlx::ParseUninstallArguments(argc, argv);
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
