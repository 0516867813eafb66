// The report view's dialogs, each run by a free function that takes the
// window that owns it and what it borrows for the run: Unzip on the checked
// file, the notary certificate viewer on the last check's certificates, and
// the Trusted List dialog. The dialogs take their pictures from the
// verifier's picture store (verifier/gui/pictures/).
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace qlx {

struct CheckedCertificate;
class TrustedList;

// Opens the help book at a help context number.
using ShowHelpFunction = std::function<void(unsigned context)>;

// CUnzipDialog on `zipPath`; `defUnzipDir` is the DefUnzipDir setting, which
// the dialog may change.
void RunUnzip(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir, const std::string& tempDir,
              const ShowHelpFunction& help);

// The certificate viewer; it may add issuers to `trusted` or delete them.
void RunCertificateViewer(wxWindow* parent, const std::vector<CheckedCertificate>& certificates,
                          TrustedList& trusted, const ShowHelpFunction& help);

// The Trusted List dialog; true when it changed the list.
bool RunTrustedList(wxWindow* parent, TrustedList& trusted, const ShowHelpFunction& help);

}  // namespace qlx
