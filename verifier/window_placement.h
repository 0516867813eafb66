// Where the main window opens: its remembered rectangle, maximised state and
// the visibility of its toolbar and status bar, kept in the verifier's
// settings section, and the rule that brings a rectangle back onto a screen.
// Toolkit-free: the window (verifier/gui/main_frame.cpp) reads the screens'
// work areas and applies the result.
#pragma once

#include <optional>
#include <vector>

#include "platform/registry.h"

namespace qlx {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct WindowPlacement {
  std::optional<ScreenRect> rect;  // the window's restored (not maximised) rectangle, when remembered
  bool maximized = false;
  bool toolbarShown = true;
  bool statusBarShown = true;
  bool operator==(const WindowPlacement&) const = default;
};

// The smallest rectangle kept: a remembered window smaller than this is
// taken as no remembered size at all.
inline constexpr int kMinWindowWidth = 200;
inline constexpr int kMinWindowHeight = 150;

// Read from / written to `section` of the profile. A rectangle counts only
// when all four values are stored and its size is at least the minimum.
WindowPlacement ReadWindowPlacement(const platform::Profile& profile, const char* section);
void WriteWindowPlacement(const platform::Profile& profile, const char* section, const WindowPlacement& placement);

// The rectangle the window opens in. `screens` are the work areas of the
// screens, the primary first. The remembered rectangle is kept when its top
// edge (where the title bar is) lies on a screen with enough of its width to
// grab; then it is made to fit that screen. Otherwise, and when nothing is
// remembered, `wanted` (its size; its position is ignored) is made to fit
// the primary screen and centred on it. Without screens, `remembered` or
// `wanted` as they are.
ScreenRect PlaceWindow(const std::optional<ScreenRect>& remembered, const ScreenRect& wanted,
                       const std::vector<ScreenRect>& screens);

}  // namespace qlx
