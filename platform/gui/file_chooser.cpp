#include "platform/gui/file_chooser.h"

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
  long style = request.kind == ChooserKind::Save ? wxFD_SAVE : wxFD_OPEN;
  if (request.mustExist) style |= wxFD_FILE_MUST_EXIST;
  if (request.overwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
  wxFileDialog dialog(parent, ToWx(request.title), ToWx(request.folder), ToWx(request.name),
                      ToWx(request.wildcard), style);
  ExtraControls extra(request);
  if (!request.checkBoxText.empty() || request.help) dialog.SetCustomizeHook(extra);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return FileChooserAnswer{PathFromWx(dialog.GetPath()), extra.checked()};
}

}  // namespace

std::optional<FileChooserAnswer> ChooseFile(wxWindow* parent, const FileChooserRequest& request) {
  // A copy: an implementation may install another while it runs.
  const FileChooserImpl impl = Installed();
  return impl ? impl(parent, request) : ToolkitChooser(parent, request);
}

FileChooserImpl SetFileChooserImpl(FileChooserImpl impl) { return std::exchange(Installed(), std::move(impl)); }

}  // namespace qlx::platform
