/*
 * Puts the report view's dialogs on the screen for the length of one call. Two are built here as
 * locals and shown modally, and the unzip one is left to RunUnzipDialog. The help callbacks hold
 * the caller's `help` by reference, so no window may keep one after its runner returns. Each logic
 * object is declared before the window that works on it, so it is destroyed after that window.
 */
#include "verifier/gui/dialogs/dialog_runners.h"

#include "verifier/actions/lookup.h"
#include "verifier/gui/dialogs/certificate_viewer_window.h"
#include "verifier/gui/dialogs/trusted_list_window.h"
#include "verifier/gui/dialogs/unzip_window.h"
#include "verifier/gui/pictures/pictures.h"

namespace qlx {
namespace {

// With its 2x copy: each window shows the one for its own scale.
wxBitmapBundle Picture(int resourceId) { return Pictures().PictureBundle(resourceId); }

}  // namespace

void RunUnzip(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir, const std::string& tempDir,
              const ShowHelpFunction& help) {
  RunUnzipDialog(parent, zipPath, defUnzipDir, tempDir,
                 [&help] { help(HelpContextOfResource(kUnzipDialogResource)); });
}

void RunCertificateViewer(wxWindow* parent, const std::vector<CheckedCertificate>& certificates,
                          TrustedList& trusted, const ShowHelpFunction& help) {
  CertificateViewerLogic logic(certificates, trusted);
  CCertificateViewerDialog::Services services;
  services.picture = Picture;
  services.help = [&help] { help(kCertificateViewerHelpContext); };
  // The lookup's message box (no browser) goes over the focused window: this dialog.
  services.lookup = [](const NotaryCertificate& issuer) { LookUpIssuer(issuer); };
  CCertificateViewerDialog dialog(parent, logic, std::move(services));
  dialog.ShowModal();
}

bool RunTrustedList(wxWindow* parent, TrustedList& trusted, const ShowHelpFunction& help) {
  TrustedListDialogLogic logic(trusted);
  // Comes before the window is built, so that the window's constructor already finds the logic
  // opened.
  logic.Open();
  {
    CTrustedListDialog dialog(parent, logic, Picture(kKeptBitmap), Picture(kMarkedBitmap),
                              [&help] { help(kTrustedListHelpContext); });
    dialog.ShowModal();
  }
  // Read after the block has destroyed the window, so whatever the window does to `logic` up to
  // its end is counted.
  return logic.changed;
}

}  // namespace qlx
