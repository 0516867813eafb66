// Test-only: a private X server (Xvfb) for tests that run real window
// programs, with the few things such a test does: start a program on it,
// wait for it, drive it with xdotool and take screenshots with ImageMagick.
// Each test process starts its own server on a free display number.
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
};

class XSession {
 public:
  // The process's server, started on first use; nullptr (with `why` set)
  // when Xvfb or xdotool is not installed or the server did not start.
  static XSession* Get(std::string* why);

  const std::string& display() const { return display_; }
  // This process's environment without display and test variables, with
  // DISPLAY and the settings that keep GTK quiet, plus `extra`.
  std::vector<std::string> Environment(const std::map<std::string, std::string>& extra = {}) const;

  // Runs xdotool with `args` to its end; its standard output.
  std::string Xdotool(const std::vector<std::string>& args) const;
  // The first visible window whose name matches `regex`, waiting up to
  // `limit` for it; "" when none came.
  std::string WaitForWindow(const std::string& regex, std::chrono::milliseconds limit) const;
  std::string WindowName(const std::string& window) const;
  void Click(int x, int y) const;
  void Keys(const std::string& window, const std::vector<std::string>& keys) const;
  // Drags from (fromX, fromY) to (toX, toY) with the first button held.
  void Drag(int fromX, int fromY, int toX, int toY) const;
  // A picture of one window (or "root") as PNG; false when ImageMagick's
  // import is missing or failed.
  bool Screenshot(const std::string& window, const std::filesystem::path& file) const;

 private:
  std::string Run(const std::vector<std::string>& args) const;

  ChildProcess server_;
  std::string display_, xdotool_, import_;
  std::filesystem::path scratch_;
};

}  // namespace qlx::testing
