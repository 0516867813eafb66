// The one seam through which a test copy of qlver watches its windows: the
// view and the dialog runners tell the installed watch what they have just
// shown. The shipped qlver installs none, so each call is a null check; the
// test copy links a watch that writes the window tests' state file
// (verifier/gui/testing/).
#pragma once

namespace qlx {

class CQlverMSGView;
class CTrustedListDialog;
class CCertificateViewerDialog;
class CUnzipDialog;

class WindowWatch {
 public:
  virtual ~WindowWatch() = default;
  // The view shows a new report (before its synchronous repaint).
  virtual void ReportShown(CQlverMSGView& view) = 0;
  // The view has painted the report it shows (again when its keyboard
  // focus ring has moved).
  virtual void ReportPainted(CQlverMSGView& view) = 0;
  // The progress bar moves to `percent`, the first of a new tenth.
  virtual void ProgressShown(CQlverMSGView& view, int percent) = 0;
  // A dialog's window may show something new.
  virtual void Shown(CTrustedListDialog& dialog) = 0;
  virtual void Shown(CCertificateViewerDialog& dialog) = 0;
  virtual void Shown(CUnzipDialog& dialog) = 0;
  // The dialog `name` (trustedList, certificateViewer, unzip) has closed.
  virtual void Closed(const char* name) = 0;
};

// The installed watch, or null.
inline WindowWatch*& InstalledWindowWatch() {
  static WindowWatch* watch = nullptr;
  return watch;
}

}  // namespace qlx
