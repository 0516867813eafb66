// The program qlver: the application with the toolkit's own message boxes.
#include <wx/app.h>

#include "platform/gui/wx_messagebox.h"
#include "platform/messagebox.h"
#include "verifier/gui/qlver_app.h"

namespace qlx {
namespace {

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

wxIMPLEMENT_APP(qlx::QlverProgram);
