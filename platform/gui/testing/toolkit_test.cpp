#include "platform/gui/testing/toolkit_test.h"

#include <iostream>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/window.h>

#include "testing/test_world.h"
#include "testing/x_session.h"

namespace qlx::testing {

void ToolkitTest::SetUpTestSuite() {
  // Linux: the test process's own Xvfb; under Wine the X server the test
  // script started (without one a window would wait for ever: skipped).
  XSession* x = XSession::Get(&why_, false);
  if (!x) return;
  x->UseInThisProcess();
  static int argc = 1;
  static char name[] = "toolkit_test";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    why_ = "the toolkit did not start";
    return;
  }
  wxTheApp->CallOnInit();
  started_ = true;
}

void ToolkitTest::TearDownTestSuite() {
  if (started_) wxEntryCleanup();
  started_ = false;
}

void ToolkitTest::SetUp() {
  if (!started_) GTEST_SKIP() << why_;
}

bool ToolkitTest::Picture(wxWindow& w, const std::string& name) {
  w.Update();
  const std::filesystem::path png = BuildDir() / "screenshots" / (name + ".png");
  std::filesystem::create_directories(png.parent_path());
  if (!WindowPicture(w, png)) {
    std::cout << "no picture " << png << "\n";
    return false;
  }
  return true;
}

}  // namespace qlx::testing
