// Test-only: the screen of the window tests of every program, with the few
// things such a test does: start a program on it, wait for its windows,
// give input as a person would and take screenshots. On Linux it is a
// private X server (Xvfb) that each test process starts on a free display
// number, driven with xdotool, photographed with ImageMagick; the programs
// started on it get the one LeakSanitizer suppressions file
// (testing/lsan.supp) for what GTK keeps to the end of a process. On
// Windows it is the session's own desktop (under Wine the private Xvfb that
// scripts/test-windows.sh starts for the window tests), driven with
// SendInput, photographed by a copy from the screen's device context.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qlx::testing {

// The full path of a program on $PATH, or "".
std::string FindOnPath(const std::string& name);
// The running test program's own path, and its process id.
std::string ThisProgram();
long ThisProcessId();

// A started child process; killed (SIGTERM, then SIGKILL) if still running
// when destroyed.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts `args` with exactly `env`; stdout and stderr to files ("" for /dev/null).
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& outFile,
             const std::string& errFile);
  pid_t pid() const { return pid_; }
  bool running();
  // The exit code (128 + signal when killed), or -1 when it did not end in time.
  int Wait(std::chrono::milliseconds limit);
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  void* handle_ = nullptr;  // Windows: the process
};

class XSession {
 public:
  // The process's server, started on first use; nullptr (with `why` set)
  // when Xvfb is not installed or the server did not start, or when
  // `needsXdotool` and xdotool is not installed.
  static XSession* Get(std::string* why, bool needsXdotool = true);

  const std::string& display() const { return display_; }
  // Makes this process's windows appear on this screen (the toolkit not yet
  // started).
  void UseInThisProcess() const;
  // This process's environment without its display variables, with
  // DISPLAY, the settings that keep GTK quiet and the LeakSanitizer
  // suppressions, plus `extra`.
  std::vector<std::string> Environment(const std::map<std::string, std::string>& extra = {}) const;

  // Runs a program on this display to its end (a bare name is looked up on
  // $PATH); its standard output, "" when it could not run.
  std::string Run(const std::vector<std::string>& args) const;
  // Runs xdotool with `args` to its end; its standard output. X's alone:
  // on Windows a call is a test failure.
  std::string Xdotool(const std::vector<std::string>& args) const;
  // The first visible window whose name matches `regex`, waiting up to
  // `limit` for it; "" when none came. With pid > 0 only that process's windows.
  std::string WaitForWindow(const std::string& regex, std::chrono::milliseconds limit, pid_t pid = 0) const;
  std::string WindowName(const std::string& window) const;
  // Asks `window` to close, as a window manager's close button does; false
  // when the request could not be given.
  bool CloseWindow(const std::string& window) const;
  // A window's outer size on the screen, in the screen's pixels.
  bool WindowSize(const std::string& window, int* width, int* height) const;
  void Click(int x, int y) const;
  // Keys named as xdotool names them ("alt+f", "Escape", "F1", "Return"),
  // to `window` ("" for the one with the focus), one after another.
  void Keys(const std::string& window, const std::vector<std::string>& keys) const;
  // Types `text` (UTF-8) into the window that has the focus.
  void Type(const std::string& text) const;
  // Drags from (fromX, fromY) to (toX, toY) with the first button held.
  void Drag(int fromX, int fromY, int toX, int toY) const;
  // Whether Screenshot can work (on Linux ImageMagick's import is needed).
  bool CanTakeScreenshots() const;
  // A picture of one window (or "root") as PNG, or of the rectangle of it
  // given (w, h > 0); false when ImageMagick's import is missing or failed.
  bool Screenshot(const std::string& window, const std::filesystem::path& file, int x = 0, int y = 0, int w = 0,
                  int h = 0) const;

 private:
  static XSession* Start(std::string* why);

  ChildProcess server_;
  std::string display_, xdotool_, import_;
  std::filesystem::path scratch_;
};

// The folder for pictures a person looks at: <build>/screenshots/.
std::filesystem::path ScreenshotDir();

}  // namespace qlx::testing
