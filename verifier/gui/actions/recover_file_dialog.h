// CRecoverFileDialog: Recover's "Save As" dialog. The platform's own save
// dialog (it asks before it overwrites a file) with the "Automatically Open
// or Run the File Recovered" check box and a Help button added through
// wxFileDialogCustomizeHook, answering RecoverOriginalFile's RecoverDialog.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>

#include "verifier/actions/recover.h"

class wxWindow;

namespace qlx {

class CRecoverFileDialog : public wxFileDialogCustomizeHook {
 public:
  // `showHelp` opens the help at a context number (the Help button).
  CRecoverFileDialog(wxWindow* owner, const RecoverDialogRequest& request, std::function<void(unsigned)> showHelp);

  // Runs the dialog modally; nullopt when it was cancelled.
  std::optional<RecoverDialogAnswer> DoModal();

  // Bound to the check box: set from the request when the dialog starts,
  // and from the box at each click.
  int recoverAndRun = 0;

 private:
  void AddCustomControls(wxFileDialogCustomize& customizer) override;
  void UpdateCustomControls() override;
  void TransferDataFromCustomControls() override;

  wxWindow* owner_;
  RecoverDialogRequest request_;
  std::function<void(unsigned)> showHelp_;
  // Valid only while the dialog is open.
  wxFileDialogCheckBox* checkBox_ = nullptr;
  wxFileDialogButton* helpButton_ = nullptr;
};

// The save dialog of `request`, not shown yet: in its folder, with its one
// filter, and with the request's name exactly as it is (the toolkit would
// add the filter's extension to a name it thinks has none: ".bashrc" became
// ".bashrc.bashrc" and "passwd" "passwd.").
std::unique_ptr<wxFileDialog> NewRecoverSaveDialog(wxWindow* owner, const RecoverDialogRequest& request);

// The RecoverDialog that RecoverOriginalFile calls, owned by `owner`.
RecoverDialog MakeRecoverFileDialog(wxWindow* owner, std::function<void(unsigned)> showHelp);

}  // namespace qlx
