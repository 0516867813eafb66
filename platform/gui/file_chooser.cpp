#include "platform/gui/file_chooser.h"

#include <memory>
#include <utility>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>

#include "platform/gui/wx_text.h"

namespace qlx::platform {
namespace {

FileChooserImpl& Installed() {
  static FileChooserImpl impl;
  return impl;
}

// The extra check box and Help button of a file dialog.
class ExtraControls : public wxFileDialogCustomizeHook {
 public:
  explicit ExtraControls(const FileChooserRequest& request) : request_(request), checked_(request.checked) {}
  bool checked() const { return checked_; }

  void AddCustomControls(wxFileDialogCustomize& customizer) override {
    if (!request_.checkBoxText.empty()) {
      box_ = customizer.AddCheckBox(ToWx(request_.checkBoxText));
      box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { checked_ = event.IsChecked(); });
    }
    if (request_.help) {
      help_ = customizer.AddButton("&Help");
      help_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { request_.help(); });
    }
  }
  void UpdateCustomControls() override {
    if (box_) box_->SetValue(checked_);
  }
  void TransferDataFromCustomControls() override {
    if (box_) checked_ = box_->GetValue();
  }

 private:
  const FileChooserRequest& request_;
  bool checked_;
  wxFileDialogCheckBox* box_ = nullptr;
  wxFileDialogButton* help_ = nullptr;
};

std::optional<FileChooserAnswer> ToolkitChooser(wxWindow* parent, const FileChooserRequest& request) {
  if (request.kind == ChooserKind::Folder) {
    wxDirDialog dialog(parent, ToWx(request.title), ToWx(request.folder), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return FileChooserAnswer{PathFromWx(dialog.GetPath()), false};
  }
  const std::unique_ptr<wxFileDialog> dialog = NewFileDialog(parent, request);
  ExtraControls extra(request);
  if (!request.checkBoxText.empty() || request.help) dialog->SetCustomizeHook(extra);
  if (dialog->ShowModal() != wxID_OK) return std::nullopt;
  return FileChooserAnswer{PathFromWx(dialog->GetPath()), extra.checked()};
}

}  // namespace

std::unique_ptr<wxFileDialog> NewFileDialog(wxWindow* parent, const FileChooserRequest& request) {
  long style = request.kind == ChooserKind::Save ? wxFD_SAVE : wxFD_OPEN;
  if (request.mustExist) style |= wxFD_FILE_MUST_EXIST;
  if (request.overwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
  // The name is set after the dialog is made: given to the constructor, it
  // would get the filter's extension appended whenever the toolkit sees no
  // extension in it (a dot file, a name without a dot).
  auto dialog = std::make_unique<wxFileDialog>(parent, ToWx(request.title), ToWx(request.folder), wxString(),
                                               ToWx(request.wildcard), style);
  if (!request.name.empty()) dialog->SetFilename(ToWx(request.name));
  return dialog;
}

std::optional<FileChooserAnswer> ChooseFile(wxWindow* parent, const FileChooserRequest& request) {
  // A copy: an implementation may install another while it runs.
  const FileChooserImpl impl = Installed();
  return impl ? impl(parent, request) : ToolkitChooser(parent, request);
}

FileChooserImpl SetFileChooserImpl(FileChooserImpl impl) { return std::exchange(Installed(), std::move(impl)); }

}  // namespace qlx::platform
