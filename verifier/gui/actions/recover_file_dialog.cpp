#include "verifier/gui/actions/recover_file_dialog.h"

#include "platform/gui/file_chooser.h"

namespace qlx {

CRecoverFileDialog::CRecoverFileDialog(wxWindow* owner, const RecoverDialogRequest& request,
                                       std::function<void(unsigned)> showHelp)
    : owner_(owner), request_(request), showHelp_(std::move(showHelp)) {}

platform::FileChooserRequest RecoverChooserRequest(const RecoverDialogRequest& request) {
  platform::FileChooserRequest chooser;
  chooser.kind = platform::ChooserKind::Save;
  chooser.title = request.title;
  chooser.folder = request.initialFolder;
  chooser.name = request.initialName;
  // One filter, "(*.txt)" showing "*.txt"; the read-only box of the system
  // the verifier was made for has no counterpart here.
  chooser.wildcard = request.filterText + "|" + request.filterPattern;
  chooser.overwritePrompt = true;
  chooser.checkBoxText = request.checkBoxText;
  chooser.checked = request.recoverAndRun;
  return chooser;
}

std::optional<RecoverDialogAnswer> CRecoverFileDialog::DoModal() {
  platform::FileChooserRequest chooser = RecoverChooserRequest(request_);
  if (showHelp_) chooser.help = [this] { showHelp_(request_.helpContext); };
  const std::optional<platform::FileChooserAnswer> answer = platform::ChooseFile(owner_, chooser);
  if (!answer) return std::nullopt;
  RecoverDialogAnswer out;
  out.path = answer->path;
  out.recoverAndRun = answer->checked;
  return out;
}

RecoverDialog MakeRecoverFileDialog(wxWindow* owner, std::function<void(unsigned)> showHelp) {
  return [owner, showHelp = std::move(showHelp)](const RecoverDialogRequest& request) {
    CRecoverFileDialog dialog(owner, request, showHelp);
    return dialog.DoModal();
  };
}

}  // namespace qlx
