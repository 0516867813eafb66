// qlver's entry: --help and --version are answered before the toolkit
// starts, so they need no display; everything else goes to the window.
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>

#include "platform/gui/wx_messagebox.h"
#include "platform/messagebox.h"
#include "qlx_settings.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/qlver_command_line.h"

namespace qlx {
namespace {

// The application with the toolkit's own message boxes (the window tests
// run CQlverApp with scripted ones).
class QlverProgram : public CQlverApp {
 public:
  bool OnInit() override {
    platform::InstallWxMessageBox();
    return CQlverApp::OnInit();
  }
  int OnExit() override {
    const int rc = CQlverApp::OnExit();
    platform::SetMessageBoxImpl(nullptr);
    return rc;
  }
};

}  // namespace
}  // namespace qlx

wxIMPLEMENT_APP_NO_MAIN(qlx::QlverProgram);

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const qlx::QlverCommandLine line = qlx::ParseQlverCommandLine(args);
  if (line.action != qlx::QlverCommandLine::Action::Window) {
    const std::string text =
        line.action == qlx::QlverCommandLine::Action::Help ? qlx::QlverUsage() : qlx::QlverVersionText();
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    return std::fflush(stdout) == 0 && written ? 0 : 1;
  }
  std::vector<char*> toolkitArgs(argv, argv + argc);
  // The toolkit reads its own options (--display ...) only before "--": a
  // file named after it is the verifier's whatever its name.
  if (line.separator != std::string::npos) {
    if (line.separator + 1 < args.size()) qlx::CQlverApp::SetFileAfterSeparator(args[line.separator + 1]);
    toolkitArgs.resize(line.separator + 1);
  }
#ifdef __WXGTK__
  // The windows carry the application id as their name and class (X11's
  // WM_CLASS), which the menu entry's StartupWMClass names.
  static char name[] = "--name=" QLX_APPLICATION_ID;
  static char wmClass[] = "--class=" QLX_APPLICATION_ID;
  if (!toolkitArgs.empty()) toolkitArgs.insert(toolkitArgs.begin() + 1, {name, wmClass});
#endif
  int toolkitArgc = static_cast<int>(toolkitArgs.size());
  toolkitArgs.push_back(nullptr);
  return wxEntry(toolkitArgc, toolkitArgs.data());
}
