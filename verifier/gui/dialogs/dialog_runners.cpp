#include "verifier/gui/dialogs/dialog_runners.h"

#include "verifier/actions/lookup.h"
#include "verifier/gui/dialogs/certificate_viewer_window.h"
#include "verifier/gui/dialogs/trusted_list_window.h"
#include "verifier/gui/dialogs/unzip_window.h"
#include "verifier/gui/pictures.h"
#include "verifier/gui/window_watch.h"

namespace qlx {
namespace {

// With its 2x copy: each window shows the one for its own scale.
wxBitmapBundle Picture(int resourceId) { return Pictures().PictureBundle(resourceId); }

}  // namespace

void RunUnzip(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir, const std::string& tempDir,
              const ShowHelpFunction& help) {
  WindowWatch* watch = InstalledWindowWatch();
  std::function<void(CUnzipDialog&)> onShown;
  if (watch) onShown = [watch](CUnzipDialog& d) { watch->Shown(d); };
  RunUnzipDialog(
      parent, zipPath, defUnzipDir, tempDir, [&help] { help(HelpContextOfResource(kUnzipDialogResource)); }, onShown);
  if (watch) watch->Closed("unzip");
}

void RunCertificateViewer(wxWindow* parent, const std::vector<CheckedCertificate>& certificates,
                          TrustedList& trusted, const ShowHelpFunction& help) {
  CertificateViewerLogic logic(certificates, trusted);
  CCertificateViewerDialog::Services services;
  services.picture = Picture;
  services.help = [&help] { help(kCertificateViewerHelpContext); };
  // The lookup's message box (no browser) goes over the focused window: this dialog.
  services.lookup = [](const NotaryCertificate& issuer) { LookUpIssuer(issuer); };
  WindowWatch* watch = InstalledWindowWatch();
  {
    CCertificateViewerDialog dialog(parent, logic, std::move(services));
    if (watch) dialog.onShown = [watch](CCertificateViewerDialog& d) { watch->Shown(d); };
    dialog.ShowModal();
  }
  if (watch) watch->Closed("certificateViewer");
}

bool RunTrustedList(wxWindow* parent, TrustedList& trusted, const ShowHelpFunction& help) {
  TrustedListDialogLogic logic(trusted);
  logic.Open();
  WindowWatch* watch = InstalledWindowWatch();
  {
    CTrustedListDialog dialog(parent, logic, Picture(kKeptBitmap), Picture(kMarkedBitmap),
                              [&help] { help(kTrustedListHelpContext); });
    if (watch) dialog.onShown = [watch](CTrustedListDialog& d) { watch->Shown(d); };
    dialog.ShowModal();
  }
  if (watch) watch->Closed("trustedList");
  return logic.changed;
}

}  // namespace qlx
