// CTrustedListDialog: the "List of Trusted Digital Signatures" window. A
// report-style list of the Trusted List's entries (signature ID, name) with
// the kept / marked image of each row, the Delete, Undelete and Help buttons
// with their legends, the marks legend, OK and Cancel. Everything it decides
// is TrustedListDialogLogic's: the window shows rows(), hands the user's
// selection back before each button and shows the rows again afterwards.
#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/dialog.h>

#include "verifier/dialogs/trusted_list_dialog.h"

class wxButton;
class wxListCtrl;

namespace qlx {

class CTrustedListDialog : public wxDialog {
 public:
  // `logic` has been opened (TrustedListDialogLogic::Open) and outlives the
  // window. `kept` and `marked` are bitmaps 169 and 168 with their 2x copies (an invalid bitmap
  // is drawn as an empty square of the marked bitmap's size). `help` opens
  // the help at the dialog's topic (Help button, F1).
  CTrustedListDialog(wxWindow* parent, TrustedListDialogLogic& logic, const wxBitmapBundle& kept,
                     const wxBitmapBundle& marked, std::function<void()> help);


  wxListCtrl* list() const { return list_; }
  // The button of a control id of the dialog (kIdTrustListOk ...), or null.
  wxButton* ButtonOf(int controlId) const;
  // The list's columns as laid out: the ID column as wide as
  // kIdColumnWidthText in the list's font, the name column the rest.
  int idColumnWidth() const { return idColumnWidth_; }

 private:
  void ShowRows();
  void ReadSelection();
  void OnDelete(wxCommandEvent&);
  void OnUndelete(wxCommandEvent&);
  void OnOk(wxCommandEvent&);
  void OnCancel(wxCommandEvent&);
  void OnHelp(wxCommandEvent&);
  void OnCharHook(wxKeyEvent& event);

  TrustedListDialogLogic& logic_;
  std::function<void()> help_;
  wxListCtrl* list_ = nullptr;
  wxButton* ok_ = nullptr;
  wxButton* cancel_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* undelete_ = nullptr;
  wxButton* helpButton_ = nullptr;
  int idColumnWidth_ = 0;
};

}  // namespace qlx
