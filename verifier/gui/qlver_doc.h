// CQlverDoc: the document only passes an opened file on to the view; it
// never reads the file itself.
#pragma once

#include <wx/docview.h>

namespace qlx {

class CQlverDoc : public wxDocument {
 public:
  // Stores nothing of the file: hands the path to the view, which checks it
  // after the framework has finished opening, and reports success.
  bool OnOpenDocument(const wxString& filename) override;
  bool OnNewDocument() override;
  bool IsModified() const override { return false; }

  wxDECLARE_DYNAMIC_CLASS(CQlverDoc);
};

}  // namespace qlx
