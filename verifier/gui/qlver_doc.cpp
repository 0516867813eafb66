#include "verifier/gui/qlver_doc.h"

#include "platform/files.h"
#include "verifier/gui/msg_view.h"
#include "platform/gui/wx_text.h"

namespace qlx {

wxIMPLEMENT_DYNAMIC_CLASS(CQlverDoc, wxDocument);

bool CQlverDoc::OnOpenDocument(const wxString& filename) {
  // The framework names documents by their full path.
  const std::string path = platform::FullPath(PathFromWx(filename));
  if (auto* view = dynamic_cast<CQlverMSGView*>(GetFirstView())) view->RequestCheck(path);
  return true;
}

bool CQlverDoc::OnNewDocument() {
  // An empty document: nothing to ask or save.
  SetDocumentSaved(false);
  return true;
}

}  // namespace qlx
