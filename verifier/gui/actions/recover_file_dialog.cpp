#include "verifier/gui/actions/recover_file_dialog.h"

#include <wx/filedlg.h>

#include "platform/gui/wx_text.h"

namespace qlx {

CRecoverFileDialog::CRecoverFileDialog(wxWindow* owner, const RecoverDialogRequest& request,
                                       std::function<void(unsigned)> showHelp)
    : recoverAndRun(request.recoverAndRun ? 1 : 0), owner_(owner), request_(request), showHelp_(std::move(showHelp)) {}

void CRecoverFileDialog::AddCustomControls(wxFileDialogCustomize& customizer) {
  checkBox_ = customizer.AddCheckBox(ToWx(request_.checkBoxText));
  checkBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { recoverAndRun = event.IsChecked() ? 1 : 0; });
  helpButton_ = customizer.AddButton("&Help");
  helpButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (showHelp_) showHelp_(request_.helpContext);
  });
}

void CRecoverFileDialog::UpdateCustomControls() {
  if (checkBox_) checkBox_->SetValue(recoverAndRun != 0);
}

void CRecoverFileDialog::TransferDataFromCustomControls() {
  if (checkBox_) recoverAndRun = checkBox_->GetValue() ? 1 : 0;
}

std::unique_ptr<wxFileDialog> NewRecoverSaveDialog(wxWindow* owner, const RecoverDialogRequest& request) {
  // One filter, "(*.txt)" showing "*.txt"; the read-only box of the system
  // the verifier was made for has no counterpart here.
  const wxString wildcard = ToWx(request.filterText) + "|" + ToWx(request.filterPattern);
  // The name is set after the dialog is made: given to the constructor, it
  // would get the filter's extension appended whenever the toolkit sees no
  // extension in it (a dot file, a name without a dot).
  auto dialog = std::make_unique<wxFileDialog>(owner, ToWx(request.title), ToWx(request.initialFolder), wxString(),
                                               wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  dialog->SetFilename(ToWx(request.initialName));
  return dialog;
}

std::optional<RecoverDialogAnswer> CRecoverFileDialog::DoModal() {
  const std::unique_ptr<wxFileDialog> dialog = NewRecoverSaveDialog(owner_, request_);
  dialog->SetCustomizeHook(*this);
  const int answer = dialog->ShowModal();
  checkBox_ = nullptr;
  helpButton_ = nullptr;
  if (answer != wxID_OK) return std::nullopt;
  RecoverDialogAnswer out;
  out.path = PathFromWx(dialog->GetPath());
  out.recoverAndRun = recoverAndRun != 0;
  return out;
}

RecoverDialog MakeRecoverFileDialog(wxWindow* owner, std::function<void(unsigned)> showHelp) {
  return [owner, showHelp = std::move(showHelp)](const RecoverDialogRequest& request) {
    CRecoverFileDialog dialog(owner, request, showHelp);
    return dialog.DoModal();
  };
}

}  // namespace qlx
