// Which of the report's drawn buttons has the keyboard focus: Tab and
// Shift+Tab go through the drawn buttons in the order they are drawn,
// wrapping around; Enter and Space press the focused one. Toolkit-free: the
// view routes the keys here and draws the focus ring where this says.
#pragma once

#include "verifier/report.h"

namespace qlx {

class ReportFocus {
 public:
  // The focused button; kButtonCount while none is.
  ButtonId focused() const { return focused_; }

  // Tab: the next drawn button after the focused one (the first when none
  // is focused, the first again after the last); Shift+Tab the same
  // backwards. No drawn button: no focus.
  void Next(const ReportState& report) { Move(report, 1); }
  void Previous(const ReportState& report) { Move(report, -1); }

  // After the report changed: the focus stays on its button while that is
  // still drawn, and is dropped otherwise (a pressed Add becomes Delete: a
  // second Enter must not undo the first).
  void Follow(const ReportState& report);

  // Enter or Space: the command of the focused button (verifier/commands.h),
  // 0 when no drawn button is focused.
  int Press(const ReportState& report) const;

 private:
  void Move(const ReportState& report, int step);

  ButtonId focused_ = kButtonCount;
};

}  // namespace qlx
