// The report view as assistive technology sees it. The view is drawn by our
// own code, so the toolkit knows nothing of its text and buttons: this
// exposes the toolkit-free description (verifier/report_accessible.h) as
// the view window's accessible object, a document with one push button per
// drawn action button, and announces each new verdict. On GTK it is an ATK
// object that the at-spi bridge reads; on Windows an MSAA object
// (wxAccessible) that the window hands out on WM_GETOBJECT.
#pragma once

#include <functional>
#include <memory>

#include <wx/window.h>

#include "verifier/layout/report_layout.h"
#include "verifier/report_accessible.h"

namespace qlx {

class ReportAccessibility {
 public:
  struct Hooks {
    // Runs a button's command, as a click on it does (called from the event
    // loop, never inside the request of the assistive technology).
    std::function<void(ButtonId)> press;
    // Where a drawn button is now, in the window's client pixels (scrolled).
    std::function<WindowRect(ButtonId)> placeOf;
    // The button the focus ring is on; kButtonCount for none.
    std::function<ButtonId()> focused;
  };

  ReportAccessibility(wxWindow* window, Hooks hooks);
  ~ReportAccessibility();
  ReportAccessibility(const ReportAccessibility&) = delete;
  ReportAccessibility& operator=(const ReportAccessibility&) = delete;

  // The report changed: the document's text and children follow it, and
  // with `announce` its verdict is spoken when its text is new.
  void Update(AccessibleReport report, bool announce);
  // The focus ring moved to another button (or off them all).
  void FocusMoved();

  // What the document shows now.
  const AccessibleReport& shown() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qlx
