// platform::MessageBox shown as a wxWidgets dialog, for the programs with a
// window. Only this folder of the platform layer includes wxWidgets headers.
#pragma once

namespace qlx::platform {

// For a program that runs a wxApp: every box becomes a modal
// wxMessageDialog over the window that has the focus (or the main window).
void InstallWxMessageBox();

// For a program without a window of its own: the toolkit is started on the
// first box only. When it cannot start (no display) the boxes fall back to
// the platform's own behaviour (printed, answered with the default button).
void InstallWxMessageBoxStartingToolkit(int argc, char** argv);

// Puts the platform's own behaviour back; shuts the toolkit down if
// InstallWxMessageBoxStartingToolkit started it.
void RemoveWxMessageBox();

}  // namespace qlx::platform
