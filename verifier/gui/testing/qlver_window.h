// Test-only: the verifier's windows in the test process. A window test
// starts the real application (CQlverApp with its main frame, view and
// dialogs) on the tests' private X server and runs its body on a thread of
// its own while the test's main thread runs the windows' event loop, as the
// program does. The body reads and changes the windows on their thread
// (Gui), waits for what they show (WaitUntil, WaitForKind), gives input as
// a person would (clicks and keys through the X server, or commands posted
// as the menus post them), and answers the message boxes
// (ScriptedMessageBoxes) and the file choosers (AnswerChooser) in the test
// process. One verifier per test process: CTest runs each case in its own,
// and a case that comes after another in one process runs in a child.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include "platform/gui/file_chooser.h"
#include "testing/x_session.h"
#include "verifier/report.h"

namespace qlx {
class CMainFrame;
class CQlverMSGView;
}  // namespace qlx

namespace qlx::testing {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int x() const { return (left + right) / 2; }
  int y() const { return (top + bottom) / 2; }
};

// A drawn button of the view: its hit rectangle in the view's window pixels.
struct ViewButton {
  std::string name, caption;
  Rect rect;
};

// What the view shows at one moment.
struct ViewState {
  std::string kind;  // None, Plain, Attention, Warning, Trusted
  std::string headline, body;
  std::string title;  // the main window's
  std::string flags;  // the enabled command flags, "canCheck,canList"
  std::vector<ViewButton> buttons;  // in drawing order
  std::vector<std::string> recent;  // the recent-file list, most recent first
  int trusted = 0;                  // entries of the Trusted List
  bool busy = false;
  int originX = 0, originY = 0;  // the view's top left on the screen
  std::string focus;             // the button with the keyboard focus ring, "" for none
  Rect focusRect;                // its caption and picture, window pixels
  int clientWidth = 0, clientHeight = 0;  // the view's visible area in pixels
  int scrollX = 0, scrollY = 0;           // pixels the view is scrolled by

  std::vector<std::string> ButtonNames() const;
  std::optional<ViewButton> FindButton(const std::string& name) const;
};

const char* KindName(ReportKind kind);
// On the windows' thread.
ViewState ReadView(CQlverMSGView& view);

class QlverWindowTest : public ::testing::Test {
 protected:
  using Millis = std::chrono::milliseconds;

  // The X session (the test skipped where none can be started) and a
  // fresh folder for the run: its profile folder and test folder (the
  // auto-check and checked folders inside) are set in the settings, so that
  // nothing goes beside the program in the build tree. After a case that
  // ran a verifier in this process, the case runs in a child process
  // instead, and here it is skipped when that passed (failed when not).
  void SetUp() override;

  std::filesystem::path dir() const { return dir_; }
  std::filesystem::path profile() const { return dir_ / "profile"; }
  std::filesystem::path autoCheckDir() const { return dir_ / "test" / "autochk"; }
  std::filesystem::path checkedDir() const { return dir_ / "test" / "checked.bak"; }

  // The verifier's settings (its registry is this process's).
  void SetSetting(const std::string& name, const std::string& value) const;
  void SetSetting(const std::string& name, int value) const;
  // A setting of the verifier's section; "<unset>" or -1 when missing.
  std::string Setting(const std::string& name) const;
  int IntSetting(const std::string& name) const;
  // HKCR: `ext` is of class `cls`, whose open command is `command`.
  void RegisterAssociation(const std::string& ext, const std::string& cls, const std::string& command) const;

  // Starts the verifier with the command line `args` (after the program's
  // name), runs `body` on the test thread while the windows' loop runs here,
  // and returns once the verifier has ended (its main window is closed when
  // `body` left it open). False, without running `body`, when the start-up
  // ended the verifier (as when the auto-check question is answered No).
  bool RunQlver(const std::vector<std::string>& args, const std::function<void()>& body);

  // ---- on the test thread, inside RunQlver's body

  // Runs `f` on the windows' thread and returns its result. `f` must not
  // open a modal window (Post that instead).
  template <class F>
  auto Gui(F f) -> std::invoke_result_t<F&>;
  // Runs `f` on the windows' thread later, without waiting for it.
  void Post(std::function<void()> f);
  // Waits (bounded) until `ok`, run on the windows' thread, holds.
  bool WaitUntil(const std::function<bool()>& ok, Millis limit = std::chrono::seconds(30));

  CQlverMSGView& TheView() const;  // on the windows' thread
  CMainFrame& TheFrame() const;    // on the windows' thread
  ViewState View();
  // Waits until the view's state satisfies `ok`; a failure (with the last
  // state) when it never did.
  ViewState WaitView(const std::function<bool(const ViewState&)>& ok, Millis limit = std::chrono::seconds(30),
                     std::source_location where = std::source_location::current());
  // The same for a report of `kind` whose body starts with `bodyStart`.
  ViewState WaitForKind(const std::string& kind, const std::string& bodyStart = "",
                        Millis limit = std::chrono::seconds(30),
                        std::source_location where = std::source_location::current());
  // The reports seen so far, "<kind> <first body line>", oldest first
  // (the view is looked at every few milliseconds, also during a check).
  std::vector<std::string> Log();
  // The progress bar's values as each new tenth was reached.
  std::vector<int> Progress();

  // A menu command (commands.h), posted as the menu posts it.
  void Command(int command);
  // The main window's X id (waited for on first use).
  std::string Window();
  void Keys(const std::vector<std::string>& keys);
  // Types `text` into the window that has the focus.
  void Type(const std::string& text);
  // A real click at (x, y) on the screen; a second click on the same place
  // goes one pixel beside it (xdotool waits for a move that never comes).
  void ClickAt(int x, int y);
  // A real click in the middle of the view's drawn button `name`.
  void ClickButton(const ViewState& view, const std::string& name);
  // A real click in the middle of a window (a dialog's control).
  void ClickWindow(wxWindow* w);
  // A picture of the main window in <build>/screenshots/NAME.png.
  void Screenshot(const std::string& name);
  // A picture of the X window whose title matches `titleRegex`.
  void ScreenshotOf(const std::string& titleRegex, const std::string& name);
  // How many menus have opened so far (a popup menu among them).
  int MenusOpened();
  // Waits until the windows' loop has ended (the main window closed).
  bool WaitForEnd(Millis limit = std::chrono::seconds(60));

  // The shown top-level window of type D (a dialog) whose title starts
  // with `title`, waited for; null when none came. Use it on the windows'
  // thread only.
  template <class D = wxDialog>
  D* WaitForWindowOf(const std::string& title = "", Millis limit = std::chrono::seconds(30));
  // Waits until no shown top-level window's title starts with `title`.
  bool WaitWindowGone(const std::string& title, Millis limit = std::chrono::seconds(30));

  // The next file chooser is answered with `answer` (nullopt: cancelled)
  // after `onAsked` has run with its request (on the windows' thread, the
  // chooser open). A chooser without an answer queued fails the test and
  // is cancelled.
  void AnswerChooser(std::optional<platform::FileChooserAnswer> answer,
                     std::function<void(const platform::FileChooserRequest&)> onAsked = {});
  // The choosers asked so far.
  std::vector<platform::FileChooserRequest> ChoosersAsked();

  // A case that runs the verifier at other settings of the system (a
  // screen scale, a theme) runs itself again in a child process with `env`
  // added: RunChild returns the lines "key=value" that the child wrote to
  // the file ChildOut() names (an empty map, and a failure, when it
  // failed). ChildOut() is "" in the parent.
  static std::string ChildOut();
  std::map<std::string, std::string> RunChild(const std::map<std::string, std::string>& env);

  XSession* x_ = nullptr;

 private:
  void Sample();
  void Fatal(const std::string& what);

  std::filesystem::path dir_;
  std::string window_;
  int lastX_ = -1, lastY_ = -1;
  std::mutex mutex_;  // what the sampler and the choosers record
  std::vector<std::string> log_;
  std::string lastSeen_;
  std::vector<int> progress_;
  struct Answer {
    std::optional<platform::FileChooserAnswer> answer;
    std::function<void(const platform::FileChooserRequest&)> onAsked;
  };
  std::deque<Answer> answers_;
  std::vector<platform::FileChooserRequest> asked_;
  std::atomic<bool> loopEnded_{false};
  std::atomic<int> menusOpened_{0};
};

template <class F>
auto QlverWindowTest::Gui(F f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  // Already on the windows' thread (a WaitUntil condition that asks again).
  if (wxThread::IsMain()) return f();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
  std::future<R> result = task->get_future();
  wxTheApp->CallAfter([task] { (*task)(); });
  if (result.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
    Fatal("the windows' thread did not run a call within 90 s (a modal window open?)");
  }
  return result.get();
}

template <class D>
D* QlverWindowTest::WaitForWindowOf(const std::string& title, Millis limit) {
  D* found = nullptr;
  WaitUntil(
      [&] {
        for (wxWindow* w : wxTopLevelWindows) {
          auto* d = dynamic_cast<D*>(w);
          if (d && d->IsShown() && d->GetTitle().utf8_string().rfind(title, 0) == 0) {
            found = d;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

}  // namespace qlx::testing

namespace qlx::testing {

// Signed files for each kind of report, made with the test signer into
// `folder` (the bundled samples' kinds and a few more): "valid.txt.sig"
// (a valid signature not in the Trusted List), "expired.txt.sig",
// "notyet.txt.sig", "tampered.txt.sig", "newer.txt.sig" (needs a newer
// verifier), "unsigned.txt", "signer.txt.sig" (the signer's own
// information), "notarized.txt.sig", "setup.exe.sig" (a self-extracting
// archive). Returns the folder's full path.
std::filesystem::path WriteReportFiles(const std::filesystem::path& folder);

}  // namespace qlx::testing
