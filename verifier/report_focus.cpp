/*
 * Moves the keyboard focus through the active buttons in drawing order, drops it when its button
 * goes, and turns a press into a command; the list is rebuilt on each move, so only the focused id
 * is kept.
 */
#include "verifier/report_focus.h"

#include <vector>

#include "verifier/commands.h"

namespace qlx {
namespace {

std::vector<ButtonId> DrawnButtons(const ReportState& report) {
  std::vector<ButtonId> drawn;
  for (ButtonId id : kButtonDrawOrder) {
    if (ButtonActive(report, id)) drawn.push_back(id);
  }
  return drawn;
}

}  // namespace

void ReportFocus::Move(const ReportState& report, int step) {
  const std::vector<ButtonId> drawn = DrawnButtons(report);
  if (drawn.empty()) {
    focused_ = kButtonCount;
    return;
  }
  const int count = static_cast<int>(drawn.size());
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (drawn[static_cast<std::size_t>(i)] == focused_) at = i;
  }
  if (at < 0) {
    at = step > 0 ? 0 : count - 1;
  } else {
    // Adding count keeps the left side from going negative: with four buttons, one step back from
    // 0 gives (0 - 1 + 4) % 4 = 3.
    at = (at + step + count) % count;
  }
  focused_ = drawn[static_cast<std::size_t>(at)];
}

void ReportFocus::Follow(const ReportState& report) {
  if (focused_ != kButtonCount && !ButtonActive(report, focused_)) focused_ = kButtonCount;
}

int ReportFocus::Press(const ReportState& report) const {
  if (focused_ == kButtonCount || !ButtonActive(report, focused_)) return 0;
  return CommandOfButton(focused_);
}

}  // namespace qlx
