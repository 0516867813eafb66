// Test-only: a private X server (Xvfb) for the setup program's window tests,
// with child processes started on it, xdotool to drive them and ImageMagick
// to take pictures of the screen.
#pragma once

#include "testing/x_session.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qlx::setup::testing {

// The shared test helpers for programs on $PATH and started children.
using qlx::testing::FindOnPath;
using Child = qlx::testing::ChildProcess;

class XDisplay {
 public:
  // This process's server, started on first use; null with `why` when Xvfb
  // is missing or did not start.
  static XDisplay* Get(std::string* why);
  const std::string& display() const { return display_; }
  // This process's environment with DISPLAY and GTK kept quiet, plus `extra`.
  std::vector<std::string> Environment(const std::map<std::string, std::string>& extra = {}) const;
  // Runs a tool (xdotool, import) on this display to its end; its output.
  std::string Run(const std::vector<std::string>& args) const;
  // A window whose name matches `regex` (xdotool search), waiting up to
  // `limit`; "" when none came. With pid > 0 only that process's windows.
  std::string WaitForWindow(const std::string& regex, std::chrono::milliseconds limit, pid_t pid = 0) const;
  // A picture of the screen, or of the rectangle given, into `png`; false
  // when ImageMagick's import is missing or failed.
  bool Screenshot(const std::filesystem::path& png, int x = 0, int y = 0, int w = 0, int h = 0) const;

 private:
  std::string display_;
  Child server_;
  std::filesystem::path scratch_;
};

// The folder for pictures a person looks at: <build>/screenshots/.
std::filesystem::path ScreenshotDir();

}  // namespace qlx::setup::testing
