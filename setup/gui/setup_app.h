// The setup program's interactive run: starts the toolkit, asks the
// wizard's three questions and installs with the progress window. The
// program's main (setup/app/main.cpp) stays free of the toolkit.
#pragma once

#include <string>

namespace qlx::setup::gui {

// The program's exit code: that of the installation, or "ended before the
// install log" when no window can be opened or the wizard is cancelled.
int RunInteractiveSetup(int argc, char** argv, const std::string& setupFolder);

}  // namespace qlx::setup::gui
