// What the dialog windows tell a watching test: when a dialog appears, and
// at each idle time, `changed` runs (also for what changes without an event
// of its own, a selection or a move). Only while the dialog has a watcher.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

namespace qlx {

template <class Dialog>
void BindWatch(Dialog* dialog) {
  dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& e) {
    if (e.IsShown()) dialog->CallAfter([dialog] { dialog->Changed(); });
    e.Skip();
  });
  dialog->Bind(wxEVT_IDLE, [dialog](wxIdleEvent& e) {
    if (dialog->onShown) dialog->Changed();
    e.Skip();
  });
}

}  // namespace qlx
