/*
 * Hands the scale to started programs through the environment map alone, so the destructor undoes
 * nothing; 200 percent gives GDK_SCALE=2.
 */
#include "verifier/gui/testing/screen_scale.h"

namespace qlx::testing {

std::vector<int> ScreenScalesToTest() { return {100, 200}; }

double WindowPixelsPerDip(int) { return 1.0; }

ScreenScaleRun::ScreenScaleRun(int percent) {
  if (percent % 100 != 0) {
    why_ = "GTK scales by whole numbers only";
    return;
  }
  env_["GDK_SCALE"] = std::to_string(percent / 100);
}

ScreenScaleRun::~ScreenScaleRun() = default;

}  // namespace qlx::testing
