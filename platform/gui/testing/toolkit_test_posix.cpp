// The toolkit's screen on Linux: the test process's own Xvfb; pictures
// through ImageMagick's import.
#include <cstdlib>
#include <iostream>

#include <wx/window.h>

#include "platform/gui/testing/toolkit_test.h"
#include "testing/x_session.h"

namespace qlx::testing {

bool ToolkitTest::PrepareScreen(std::string* why) {
  XSession* x = XSession::Get(why, false);
  if (!x) return false;
  setenv("DISPLAY", x->display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  return true;
}

// What the X server shows in the window's place.
bool ToolkitTest::WindowPicture(wxWindow& w, const std::filesystem::path& png) {
  if (FindOnPath("import").empty()) {
    std::cout << "ImageMagick's import is not installed\n";
    return false;
  }
  XSession* session = XSession::Get(nullptr, false);
  const wxRect r = w.GetScreenRect();
  return session && session->Screenshot("root", png, r.x, r.y, r.width, r.height);
}

}  // namespace qlx::testing
