// Test-only: running the verifier at another screen scale, as each system
// sets one for a program it starts. On Linux GTK reads GDK_SCALE (whole
// numbers: 100 and 200 %) and draws each of its pixels as 2 x 2; on Windows
// the user's "LogPixels" setting (96, 144, 192 per inch: 100, 150, 200 %),
// read as a program starts, and a DPI-aware window has the screen's own
// pixels.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qlx::testing {

// The scales this system is tested at, in percent, 100 first.
std::vector<int> ScreenScalesToTest();

// The toolkit's pixels of a window at `percent` per 1/96 inch: 1 where the
// toolkit counts pixels of its own (GTK), percent / 100 where a window has
// the screen's pixels (Windows).
double WindowPixelsPerDip(int percent);

// While it lives, the programs this process starts run at `percent`: with
// environment() added to theirs, and on Windows with the user's setting
// changed (the previous one comes back at the end).
class ScreenScaleRun {
 public:
  explicit ScreenScaleRun(int percent);
  ~ScreenScaleRun();
  ScreenScaleRun(const ScreenScaleRun&) = delete;
  ScreenScaleRun& operator=(const ScreenScaleRun&) = delete;

  // False when the scale could not be set (the reason in why()).
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::map<std::string, std::string>& environment() const { return env_; }

 private:
  std::map<std::string, std::string> env_;
  std::string why_;
  bool restore_ = false;
  bool hadValue_ = false;
  unsigned long previous_ = 0;
};

}  // namespace qlx::testing
