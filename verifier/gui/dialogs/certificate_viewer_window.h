// CCertificateViewerDialog: the "Quillseal Digital Certificate" window. It
// shows what CertificateViewerLogic holds after each step (the texts, the
// caption, the trust line with its bitmap drawn into control 1011, the
// enabled buttons, the focus and the default button) and runs the clock.
#pragma once

#include <functional>
#include <map>

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "verifier/dialogs/certificate_viewer.h"

class wxButton;

namespace qlx {

class CCertificateViewerDialog : public wxDialog {
 public:
  struct Services {
    std::function<wxBitmap(int resourceId)> picture;  // a trust bitmap (141, 142, 158, 159)
    std::function<void()> help;                       // Help button and F1
    std::function<void(const NotaryCertificate&)> lookup;  // the issuer's ID-server lookup
  };

  // Opens `logic` (first certificate, focus, default button) and starts the
  // clock; `logic` outlives the window.
  CCertificateViewerDialog(wxWindow* parent, CertificateViewerLogic& logic, Services services);
  ~CCertificateViewerDialog() override;

  // Called whenever what the window shows may have changed (tests watch it).
  std::function<void(CCertificateViewerDialog&)> onShown;

  // The window of a control id of the dialog (kIdIssuedBy ..., the
  // buttons), or null.
  wxWindow* ControlOf(int controlId) const;
  // The control id of a window of the dialog, or 0.
  int ControlIdOf(const wxWindow* window) const;
  int shownBitmap() const { return shownBitmap_; }

 private:
  void Apply();
  template <class Dialog>
  friend void BindWatch(Dialog* dialog);
  void Changed();
  void OnButton(wxCommandEvent& event);
  void OnClock(wxTimerEvent&);
  void OnClose(wxCloseEvent&);
  void OnCharHook(wxKeyEvent& event);
  void PaintTrustIcon();

  CertificateViewerLogic& logic_;
  Services services_;
  std::map<int, wxWindow*> controls_;
  wxWindow* trustIcon_ = nullptr;
  wxBitmap trustBitmap_;
  int shownBitmap_ = 0;
  wxTimer clock_;
};

}  // namespace qlx
