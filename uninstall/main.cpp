// UninstallQLX: started by the system's list of installed programs or the
// "Uninstall" shortcut, with the install log's path as its command line.
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/console.h"
#include "platform/messagebox.h"
#else
#include "platform/gui/wx_messagebox.h"
#endif
#include "uninstall/uninstall.h"

int main(int argc, char** argv) {
  // With scripted answers the boxes are printed and answered without any
  // dialog, so the toolkit is not even started and no display is needed.
  const bool scripted = std::getenv("QLX_MESSAGEBOX_ANSWERS") != nullptr;
#ifdef _WIN32
  // The boxes are MessageBoxW's; the arguments come in UTF-8 from the
  // UTF-16 command line.
  if (!scripted) qlx::platform::InstallSystemMessageBox();
  std::vector<std::string> args = qlx::platform::CommandLineArguments(argc, argv);
  std::vector<const char*> utf8Argv;
  for (const std::string& a : args) utf8Argv.push_back(a.c_str());
  utf8Argv.push_back(nullptr);
  try {
    qlx::RunUninstaller(qlx::UninstallCommandLine(static_cast<int>(args.size()), utf8Argv.data()));
  } catch (...) {
    // Whatever happened, the uninstaller ends with exit code 0.
  }
#else
  if (!scripted) qlx::platform::InstallWxMessageBoxStartingToolkit(argc, argv);
  try {
    qlx::RunUninstaller(qlx::UninstallCommandLine(argc, argv));
  } catch (...) {
    // Whatever happened, the uninstaller ends with exit code 0.
  }
  if (!scripted) qlx::platform::RemoveWxMessageBox();
#endif
  return 0;
}
