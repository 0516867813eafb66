/*
 * Stores the main window's placement as separate integers in a profile section, reads them back
 * with a default for what is absent, and picks the rectangle to open with. Reading rejects an
 * incomplete or too small rectangle but knows nothing of screens. PlaceWindow judges the position
 * afterwards, against the screens it is given.
 */
#include "verifier/window_placement.h"

#include <algorithm>

namespace qlx {
namespace {

// The part of the top edge that must lie on a screen for a person to grab
// the window by its title bar.
constexpr int kGrabWidth = 64;
// This strip below the top edge must lie wholly within the screen's height, while the width may be
// partly off it.
constexpr int kGrabHeight = 24;

constexpr const char* kLeft = "WindowLeft";
constexpr const char* kTop = "WindowTop";
constexpr const char* kWidth = "WindowWidth";
constexpr const char* kHeight = "WindowHeight";
constexpr const char* kMaximized = "WindowMaximized";
constexpr const char* kToolbar = "ShowToolbar";
constexpr const char* kStatusBar = "ShowStatusBar";

// An integer no stored value can be (the settings store 32-bit values).
constexpr int kMissing = -2147483647 - 1;

// With no overlap in width, right - left is zero or negative and fails the same test. A 700 wide
// window at x 3130 on a screen ending at 3200 shows 70 pixels and passes.
bool Grabbable(const ScreenRect& r, const ScreenRect& screen) {
  const int left = std::max(r.x, screen.x), right = std::min(r.x + r.width, screen.x + screen.width);
  return right - left >= kGrabWidth && r.y >= screen.y && r.y + kGrabHeight <= screen.y + screen.height;
}

// The size is cut first, because std::clamp needs its upper bound not to lie below the lower one.
// On a screen from 1920 to 3200, x 3130 with width 700 becomes 2500.
ScreenRect FitInto(ScreenRect r, const ScreenRect& screen) {
  r.width = std::min(r.width, screen.width);
  r.height = std::min(r.height, screen.height);
  r.x = std::clamp(r.x, screen.x, screen.x + screen.width - r.width);
  r.y = std::clamp(r.y, screen.y, screen.y + screen.height - r.height);
  return r;
}

}  // namespace

WindowPlacement ReadWindowPlacement(const platform::Profile& profile, const char* section) {
  WindowPlacement p;
  const int left = profile.GetProfileInt(section, kLeft, kMissing);
  const int top = profile.GetProfileInt(section, kTop, kMissing);
  const int width = profile.GetProfileInt(section, kWidth, kMissing);
  const int height = profile.GetProfileInt(section, kHeight, kMissing);
  // Negative left and top are valid, for a screen left of or above the primary, so just the size
  // has a minimum.
  if (left != kMissing && top != kMissing && width >= kMinWindowWidth && height >= kMinWindowHeight)
    p.rect = ScreenRect{left, top, width, height};
  p.maximized = profile.GetProfileInt(section, kMaximized, 0) != 0;
  p.toolbarShown = profile.GetProfileInt(section, kToolbar, 1) != 0;
  p.statusBarShown = profile.GetProfileInt(section, kStatusBar, 1) != 0;
  return p;
}

void WriteWindowPlacement(const platform::Profile& profile, const char* section, const WindowPlacement& p) {
  // Without a rectangle the four entries are left as they are, so one stored earlier remains.
  if (p.rect) {
    profile.WriteProfileInt(section, kLeft, p.rect->x);
    profile.WriteProfileInt(section, kTop, p.rect->y);
    profile.WriteProfileInt(section, kWidth, p.rect->width);
    profile.WriteProfileInt(section, kHeight, p.rect->height);
  }
  profile.WriteProfileInt(section, kMaximized, p.maximized ? 1 : 0);
  profile.WriteProfileInt(section, kToolbar, p.toolbarShown ? 1 : 0);
  profile.WriteProfileInt(section, kStatusBar, p.statusBarShown ? 1 : 0);
}

ScreenRect PlaceWindow(const std::optional<ScreenRect>& remembered, const ScreenRect& wanted,
                       const std::vector<ScreenRect>& screens) {
  if (screens.empty()) return remembered ? *remembered : wanted;
  if (remembered) {
    // The first screen that qualifies wins, even if a later one shows more of the window.
    for (const ScreenRect& s : screens) {
      if (Grabbable(*remembered, s)) return FitInto(*remembered, s);
    }
  }
  const ScreenRect& primary = screens.front();
  // A remembered size survives even when its position is given up: 700 x 500 on a 1920 x 1050 work
  // area at (0, 30) lands at (610, 305).
  ScreenRect r = remembered ? *remembered : wanted;
  r.width = std::min(r.width, primary.width);
  r.height = std::min(r.height, primary.height);
  r.x = primary.x + (primary.width - r.width) / 2;
  r.y = primary.y + (primary.height - r.height) / 2;
  return r;
}

}  // namespace qlx
