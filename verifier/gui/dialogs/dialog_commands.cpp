#include "verifier/gui/dialogs/dialog_commands.h"

#include "verifier/gui/dialogs/trusted_list_window.h"
#include "verifier/actions/lookup.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"
#include "verifier/gui/dialogs/certificate_viewer_window.h"
#include "verifier/gui/dialogs/dialog_test_state.h"
#include "verifier/gui/dialogs/unzip_window.h"
#include "verifier/gui/pictures.h"
#include "verifier/gui/view_actions.h"

namespace qlx {
namespace {

wxBitmap Picture(int resourceId) {
  const wxImage& image = Pictures().Picture(resourceId);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

void RunUnzip(VerifierView& view) {
  AppStartup& app = view.App();
  std::function<void(CUnzipDialog&)> watch;
  if (DialogTestState::active()) watch = [](CUnzipDialog& d) { DialogTestState::Shown(d); };
  RunUnzipDialog(
      view.OwnerWindow(), view.Session().currentFile, &app.settings.defUnzipDir, app.folders.tempDir,
      [&view] { view.ShowHelp(HelpContextOfResource(kUnzipDialogResource)); }, watch);
  DialogTestState::Closed("unzip");
}

void RunCertificateViewer(VerifierView& view) {
  CertificateViewerLogic logic(view.Session().certificates, view.Trusted());
  CCertificateViewerDialog::Services services;
  services.picture = Picture;
  services.help = [&view] { view.ShowHelp(kCertificateViewerHelpContext); };
  // The lookup's message box (no browser) goes over the focused window: this dialog.
  services.lookup = [](const NotaryCertificate& issuer) { LookUpIssuer(issuer); };
  {
    CCertificateViewerDialog dialog(view.OwnerWindow(), logic, std::move(services));
    if (DialogTestState::active()) dialog.onShown = [](CCertificateViewerDialog& d) { DialogTestState::Shown(d); };
    dialog.ShowModal();
  }
  DialogTestState::Closed("certificateViewer");
}

bool RunTrustedList(VerifierView& view) {
  TrustedListDialogLogic logic(view.Trusted());
  logic.Open();
  {
    CTrustedListDialog dialog(view.OwnerWindow(), logic, Picture(kKeptBitmap), Picture(kMarkedBitmap),
                              [&view] { view.ShowHelp(kTrustedListHelpContext); });
    if (DialogTestState::active()) dialog.onShown = [](CTrustedListDialog& d) { DialogTestState::Shown(d); };
    dialog.ShowModal();
  }
  DialogTestState::Closed("trustedList");
  return logic.changed;
}

}  // namespace

void InstallDialogCommands(ViewActions& actions) {
  actions.unzip = RunUnzip;
  actions.viewCertificates = RunCertificateViewer;
  actions.listAll = RunTrustedList;
}

}  // namespace qlx
