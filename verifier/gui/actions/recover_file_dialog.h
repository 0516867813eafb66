// CRecoverFileDialog: Recover's "Save As" dialog. The platform's own save
// chooser (it asks before it overwrites a file) with the "Automatically Open
// or Run the File Recovered" check box and a Help button, answering
// RecoverOriginalFile's RecoverDialog.
#pragma once

#include <functional>
#include <optional>

#include "platform/gui/file_chooser.h"
#include "verifier/actions/recover.h"

class wxWindow;

namespace qlx {

class CRecoverFileDialog {
 public:
  // `showHelp` opens the help at a context number (the Help button).
  CRecoverFileDialog(wxWindow* owner, const RecoverDialogRequest& request, std::function<void(unsigned)> showHelp);

  // Runs the dialog modally; nullopt when it was cancelled.
  std::optional<RecoverDialogAnswer> DoModal();

 private:
  wxWindow* owner_;
  RecoverDialogRequest request_;
  std::function<void(unsigned)> showHelp_;
};

// What Recover asks the save chooser for (the Help button left to the caller).
platform::FileChooserRequest RecoverChooserRequest(const RecoverDialogRequest& request);

// The RecoverDialog that RecoverOriginalFile calls, owned by `owner`.
RecoverDialog MakeRecoverFileDialog(wxWindow* owner, std::function<void(unsigned)> showHelp);

}  // namespace qlx
