#include "platform/gui/testing/toolkit_test.h"

#include <wx/app.h>
#include <wx/init.h>

#include "testing/x_session.h"

namespace qlx::testing {

void ToolkitTest::SetUpTestSuite() {
  XSession* x = XSession::Get(&why_, false);
  if (!x) return;
  x->UseInThisProcess();
  static int argc = 1;
  static char name[] = "toolkit_test";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    why_ = "the toolkit did not start on " + x->display();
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

}  // namespace qlx::testing
