// Message boxes shown as real dialogs with wxWidgets, for a program that has
// no window of its own. Only this folder includes wxWidgets headers.
#pragma once

namespace qlx::gui {

// Makes platform::MessageBox show wxWidgets dialogs. The toolkit is started on
// the first box only; when it cannot start (no display) the boxes fall back
// to the platform's own behaviour (printed, answered with the default button).
void InstallWxMessageBoxes(int argc, char** argv);

// Puts the platform's own behaviour back and shuts the toolkit down if it
// was started.
void RemoveWxMessageBoxes();

}  // namespace qlx::gui
