// The About box (dialog 100): the program's icon, its name and version, the
// maker's line with the licence, and an OK button.
#pragma once

class wxWindow;

namespace qlx {

void ShowAboutBox(wxWindow* parent);

}  // namespace qlx
