// Pictures of the toolkit's windows on Linux: through ImageMagick's import
// from the test process's own Xvfb.
#include <iostream>

#include <wx/window.h>

#include "platform/gui/testing/toolkit_test.h"
#include "testing/x_session.h"

namespace qlx::testing {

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
