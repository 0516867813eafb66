// Test-only, for the window benchmark (testing/qlver_bench/qlver_bench.sh),
// never installed: the verifier's window in this process checks FILE as a
// drop would, and prints how long the view's check took, from its start to
// the report shown, in milliseconds. The progress hook and the window's
// repaints run as in qlver; the process's start and end are not counted.
//   qlver_check_timer FILE
#include <chrono>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qlver_check_timer FILE\n");
    return 64;
  }
  const std::string file = argv[1];
  // The verifier starts without the file: the check is timed here.
  static char* args[] = {argv[0], nullptr};
  int count = 1;
  wxApp::SetInstance(new qlx::CQlverApp);
  if (!wxEntryStart(count, args)) {
    std::fprintf(stderr, "qlver_check_timer: the toolkit did not start\n");
    return 2;
  }
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    std::fprintf(stderr, "qlver_check_timer: the verifier did not start\n");
    return 2;
  }
  long long millis = -1;
  wxTheApp->CallAfter([&] {
    qlx::CQlverMSGView* view = qlx::TheApp().view();
    const auto start = std::chrono::steady_clock::now();
    if (view && view->CheckFileNow(file)) {
      millis = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
    if (qlx::CMainFrame* f = qlx::TheApp().mainFrame()) f->Close(true);
  });
  wxTheApp->OnRun();
  wxTheApp->OnExit();
  wxEntryCleanup();
  if (millis < 0) {
    std::fprintf(stderr, "qlver_check_timer: no check ran\n");
    return 1;
  }
  std::printf("%lld\n", millis);
  return 0;
}
