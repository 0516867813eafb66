/*
 * Lets the toolkit draw each changed status text first, then makes pane 0's text the bar's name;
 * other panes leave it alone.
 */
#include "verifier/gui/accessible/accessible_names.h"

namespace qlx {

AccessibleStatusBar::AccessibleStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name) {}

void AccessibleStatusBar::DoUpdateStatusText(int number) {
  wxStatusBar::DoUpdateStatusText(number);
  if (number == 0) NameForAssistiveTechnology(this, GetStatusText(0), wxString(), AccessibleKind::StatusBar);
}

}  // namespace qlx
