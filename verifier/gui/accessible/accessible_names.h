// Names for assistive technology where the toolkit gives a control none: a
// toolbar's picture-only tools, a text field whose label is a separate
// static text, a picture, the status bar drawn by wxWidgets itself. On GTK
// they are set on the controls' ATK objects, on Windows answered by an MSAA
// object of our own that passes everything else to the system's.
#pragma once

#include <wx/statusbr.h>
#include <wx/string.h>
#include <wx/toolbar.h>
#include <wx/window.h>

namespace qlx {

// What kind of control a name is for, where the toolkit does not tell.
enum class AccessibleKind { AsIs, Picture, List, StatusBar };

// Gives `control` a name (and a description when not empty) as a screen
// reader reads it.
void NameForAssistiveTechnology(wxWindow* control, const wxString& name, const wxString& description = wxString(),
                                AccessibleKind kind = AccessibleKind::AsIs);

// Names every tool of a realized toolbar by its short help text.
void NameToolbarTools(wxToolBar* toolbar);

// A status bar whose message pane's text is its accessible name, kept up to
// date with every change of the text (prompts, the idle text).
class AccessibleStatusBar : public wxStatusBar {
 public:
  AccessibleStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name);

 protected:
  void DoUpdateStatusText(int number) override;
};

}  // namespace qlx
