// The report view's dialog commands: Unzip (CUnzipDialog on currentFile),
// View Notary Certificates (the certificate viewer on the last check's
// certificates and the Trusted List) and List All (the Trusted List dialog).
#pragma once

namespace qlx {

struct ViewActions;

// Fills the unzip, viewCertificates and listAll members of `actions`.
// Linked into qlver only: the dialogs take their pictures from the
// program's picture store (verifier/gui/pictures.h).
void InstallDialogCommands(ViewActions& actions);

}  // namespace qlx
