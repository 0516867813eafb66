// Test-only: the one driver of qlver's test copy for the window tests. A
// Qlver is one run of the program on the tests' private X server
// (testing/x_session.h) in its own settings (registry folder, profile folder,
// test folder under the run's folder); it waits for what the view and the
// dialogs tell through their state files (testing/state_file.h, written by
// verifier/gui/testing/state_writer.cpp), clicks and types with xdotool and
// reads the reports' log.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "testing/state_file.h"
#include "testing/x_session.h"

namespace qlx::testing {

// Waits (bounded) until `ok` holds; false when it never did.
template <class F>
bool Eventually(F&& ok, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ok()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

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

// A control of a dialog: its rectangle on the screen.
struct DialogControl {
  Rect rect;
  bool enabled = false;
  std::string text;
};

// A row of the Trusted List dialog's list.
struct ListRow {
  int image = -1;
  bool selected = false;
  Rect rect;
  std::string id, name;
};

// One state file, the view's or a dialog's, as read back.
struct QlverState {
  StateFile file;

  // The file was there and had something in it.
  bool read() const { return !file.values.empty(); }
  bool Has(const std::string& key) const { return file.Has(key); }
  std::string Raw(const std::string& key) const { return file.Raw(key); }
  std::string Get(const std::string& key) const { return file.Get(key); }
  int Int(const std::string& key) const { return file.Int(key); }
  std::vector<std::string> All(const std::string& key) const { return file.All(key); }

  // The view: its report has been painted.
  bool Painted() const;
  // The view's top left on the screen.
  int OriginX() const;
  int OriginY() const;
  // The view's drawn buttons in drawing order, their names, one of them.
  std::vector<ViewButton> Buttons() const;
  std::vector<std::string> ButtonNames() const;
  std::optional<ViewButton> FindButton(const std::string& name) const;
  // The recent-file list, most recent first.
  std::vector<std::string> Recent() const;

  // A dialog: a control by its id, its text ("<no control N>" when absent),
  // whether it is enabled, and the Trusted List's rows.
  std::optional<DialogControl> FindControl(int id) const;
  std::string Text(int id) const;
  bool Enabled(int id) const;
  std::vector<ListRow> Rows() const;
};

QlverState ReadQlverState(const std::filesystem::path& file);

// A picture of `window` (or "root") in <build>/screenshots/NAME.png.
void SaveScreenshot(XSession& x, const std::string& window, const std::string& name);

// One run of qlver's test copy with its own registry, profile folder and
// test folder (its auto-check and checked folders are dir/test/autochk/ and
// dir/test/checked.bak/). Several runs may use the same folder one after
// the other: each Start begins with fresh state files.
class Qlver {
 public:
  Qlver(XSession& x, const std::filesystem::path& dir);
  // The toolkit's assertions are told on standard error: none may come.
  ~Qlver();
  Qlver(const Qlver&) = delete;
  Qlver& operator=(const Qlver&) = delete;

  // Runs `f` with this run's registry as the test process's own.
  void WithRegistry(const std::function<void()>& f) const;
  void SetSetting(const std::string& name, const std::string& value) const;
  void SetSetting(const std::string& name, int value) const;
  // A setting of the verifier's section; "<unset>" or -1 when missing.
  std::string Setting(const std::string& name) const;
  int IntSetting(const std::string& name) const;
  // HKCR: `ext` is of class `cls`, whose open command is `command`.
  void RegisterAssociation(const std::string& ext, const std::string& cls, const std::string& command) const;

  void Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

  std::filesystem::path dir() const { return dir_; }
  std::filesystem::path profile() const { return dir_ / "profile"; }
  std::filesystem::path autoCheckDir() const { return dir_ / "test" / "autochk"; }
  std::filesystem::path checkedDir() const { return dir_ / "test" / "checked.bak"; }
  std::filesystem::path state() const { return dir_ / "state.txt"; }
  std::filesystem::path dialogState() const { return dir_ / "state.txt.dialog"; }
  std::filesystem::path err() const { return dir_ / "qlver.err"; }
  std::string Stderr() const;

  // The reports shown so far: "<kind> <first body line>", oldest first.
  std::vector<std::string> Log() const;
  // The progress bar's positions as each new tenth was reached.
  std::vector<int> Progress() const;

  // Waits until the view's report is painted and its state satisfies `ok`;
  // a failure (with the last state and standard error) when it never did.
  QlverState WaitView(const std::function<bool(const QlverState&)>& ok,
                      std::chrono::milliseconds limit = std::chrono::seconds(30),
                      std::source_location where = std::source_location::current());
  // The same for a report of `kind` whose body starts with `bodyStart`.
  QlverState WaitForKind(const std::string& kind, const std::string& bodyStart = "",
                         std::chrono::milliseconds limit = std::chrono::seconds(30),
                         std::source_location where = std::source_location::current());
  // Waits until the dialog's state satisfies `ok`.
  QlverState WaitDialog(const std::function<bool(const QlverState&)>& ok,
                        std::chrono::milliseconds limit = std::chrono::seconds(30),
                        std::source_location where = std::source_location::current());
  QlverState WaitDialogOpen(const std::string& name, std::source_location where = std::source_location::current());
  QlverState WaitDialogClosed(const std::string& name,
                              std::source_location where = std::source_location::current());

  // The main window (waited for on first use).
  std::string Window();
  void Keys(const std::vector<std::string>& keys);
  // Types `text` into the window that has the focus.
  void Type(const std::string& text);
  // A click at (x, y) on the screen. The pointer is moved with xdotool's
  // --sync, which waits for a move that never comes when it is there
  // already: a second click on the same place goes one pixel beside it.
  void ClickAt(int x, int y);
  // A click in the middle of the view's drawn button `name`.
  void ClickButton(const QlverState& view, const std::string& name);
  // A click in the middle of a dialog's control.
  void ClickControl(const QlverState& dialog, int controlId);
  // A picture of the main window in <build>/screenshots/NAME.png.
  void Screenshot(const std::string& name);
  // A picture of the window whose title matches `titleRegex` once it has
  // finished painting.
  void ScreenshotOf(const std::string& titleRegex, const std::string& name);

  void ExitFromMenu() { Keys({"alt+f", "x"}); }
  int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(60)) { return process_.Wait(limit); }
  void Signal(int s) { process_.Signal(s); }
  bool running() { return process_.running(); }
  pid_t pid() const { return process_.pid(); }

 private:
  QlverState Wait(const std::filesystem::path& file, const std::function<bool(const QlverState&)>& ok,
                  std::chrono::milliseconds limit, std::source_location where);

  XSession& x_;
  std::filesystem::path dir_;
  ChildProcess process_;
  std::string window_;
  int lastX_ = -1, lastY_ = -1;
};

// The fixture of a window test: the shared X session, the test skipped
// (with the reason) where none can be started.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    x_ = XSession::Get(&why);
    if (!x_) GTEST_SKIP() << why;
  }
  XSession* x_ = nullptr;
};

}  // namespace qlx::testing
