#include "verifier/gui/dialogs/unzip_window.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/files.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/wx_text.h"
#include "verifier/gui/accessible/accessible_names.h"

namespace qlx {
namespace {

// Buttons 1 and 2 are the dialog's OK and Cancel: Enter and Esc reach them
// through the toolkit's own standard ids.
int WindowId(int controlId) {
  switch (controlId) {
    case kIdUnzipButton: return wxID_OK;
    case kIdExitButton: return wxID_CANCEL;
    case kIdStatic: return wxID_ANY;
    default: return controlId;
  }
}

constexpr double kSmallestPoints = 6.0;

// The check box's text broken into lines that fit `width` pixels, as the
// resource's multi-line check box shows it (GTK does not wrap a check box).
wxString WrapToWidth(wxWindow* window, const wxString& text, int width) {
  wxString out, line;
  for (const wxString& word : wxSplit(text, ' ', '\0')) {
    const wxString candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && window->GetTextExtent(wxStripMenuCodes(candidate)).x > width) {
      out += (out.empty() ? "" : "\n") + line;
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// A fixed text in a smaller font when the toolkit's font would cut it at
// the edge of its place (the resource's places were made for a narrower font).
void ShrinkToFit(wxWindow* window, const wxString& text, int width) {
  wxFont font = window->GetFont();
  while (window->GetTextExtent(text).x > width && font.GetFractionalPointSize() > kSmallestPoints) {
    font.SetFractionalPointSize(font.GetFractionalPointSize() - 0.5);
    window->SetFont(font);
  }
}

// The room the check box's indicator takes beside its text.
constexpr int kCheckIndicatorWidth = 24;

}  // namespace

CFolderChooserDialog::CFolderChooserDialog(wxWindow* parent, const std::string& initialFolder)
    : parent_(parent), initialFolder_(initialFolder) {}

std::string CFolderChooserDialog::DoModal() {
  platform::FileChooserRequest request;
  request.kind = platform::ChooserKind::Folder;
  request.title = kFolderChooserTitle;
  request.folder = initialFolder_;
  const std::optional<platform::FileChooserAnswer> answer = platform::ChooseFile(parent_, request);
  if (!answer) return "";
  std::string path = answer->path;
  if (path.empty() || path.back() != platform::kSep) path += platform::kSep;
  return path;
}

std::string MessagesForDisplay(const std::string& messages) {
  std::string out;
  out.reserve(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i] != '\r') {
      out += messages[i];
    } else if (i + 1 == messages.size() || messages[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

std::string StatusForDisplay(const std::string& status) {
  std::string s = status;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') {
      out += s[i];
      continue;
    }
    // One blank for CR LF, LF CR, LF or CR.
    if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != s[i]) ++i;
    out += ' ';
  }
  return out;
}

CUnzipDialog::CUnzipDialog(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir,
                           const std::string& tempDir, std::function<void()> help)
    : wxDialog(parent, kUnzipDialogResource, kUnzipDialogResourceCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      help_(std::move(help)) {
  for (const DialogControl& c : kUnzipDialogControls) {
    // Both corners converted, as the system's dialogs map a rectangle, so
    // that controls sharing an edge in dialog units share it in pixels
    // whatever the rounding (Windows' dialog font is not GTK's).
    const wxPoint at = ConvertDialogToPixels(wxPoint(c.x, c.y));
    const wxPoint end = ConvertDialogToPixels(wxPoint(c.x + c.width, c.y + c.height));
    const wxSize size(end.x - at.x, end.y - at.y);
    const int id = WindowId(c.id);
    wxWindow* w = nullptr;
    switch (c.kind) {
      case DialogControlKind::StaticText: {
        auto* t = new wxStaticText(this, id, c.text, at, size, wxST_NO_AUTORESIZE);
        ShrinkToFit(t, c.text, size.x);
        if (c.id == kIdStatusText) status_ = t;
        w = t;
        break;
      }
      case DialogControlKind::PushButton:
      case DialogControlKind::DefaultPushButton: {
        auto* b = new wxButton(this, id, c.text, at, size);
        if (c.kind == DialogControlKind::DefaultPushButton) b->SetDefault();
        if (c.id == kIdUnzipButton) unzip_ = b;
        if (c.id == kIdExitButton) exit_ = b;
        w = b;
        break;
      }
      case DialogControlKind::SingleLineEdit:
        folder_ = new wxTextCtrl(this, id, wxEmptyString, at, size);
        w = folder_;
        break;
      case DialogControlKind::CheckBox:
        overwrite_ = new wxCheckBox(this, id, wxEmptyString, at, size);
        overwrite_->SetLabel(WrapToWidth(overwrite_, c.text, size.x - kCheckIndicatorWidth));
        // Read out as one line, not as the lines it is wrapped into.
        NameForAssistiveTechnology(overwrite_, wxStripMenuCodes(c.text));
        w = overwrite_;
        break;
      case DialogControlKind::ReadOnlyMultiLineEdit:
        messages_ = new wxTextCtrl(this, id, wxEmptyString, at, size, wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
        w = messages_;
        break;
    }
    if (c.id != kIdStatic) controls_[c.id] = w;
  }
  SetClientSize(ConvertDialogToPixels(wxSize(kUnzipDialogWidth, kUnzipDialogHeight)));
  // A field's label is the last static text before it (the texts above
  // the folder and the messages): a screen reader is told.
  const char* label = nullptr;
  for (const DialogControl& c : kUnzipDialogControls) {
    if (c.kind == DialogControlKind::StaticText && *c.text) label = c.text;
    const bool field = c.kind == DialogControlKind::SingleLineEdit || c.kind == DialogControlKind::ReadOnlyMultiLineEdit;
    if (field && label) NameForAssistiveTechnology(controls_[c.id], label);
  }

  Bind(wxEVT_BUTTON, &CUnzipDialog::OnUnzip, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CUnzipDialog::OnExit, this, wxID_CANCEL);
  Bind(wxEVT_BUTTON, &CUnzipDialog::OnBrowse, this, kIdBrowseButton);
  Bind(wxEVT_CLOSE_WINDOW, &CUnzipDialog::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CUnzipDialog::OnCharHook, this);

  logic_.zipPath = zipPath;
  UnzipDialogLogic::Hooks hooks;
  hooks.readControls = [this] { ReadControls(); };
  hooks.writeControls = [this] { WriteControls(); };
  // While the unzip component runs, its messages are the only chance to
  // paint, to take the Abort button and to answer Esc or the close box.
  hooks.pumpMessages = [] {
    if (wxTheApp) wxTheApp->Yield(true);
  };
  hooks.window = this;
  hooks.parentWindow = parent;
  logic_.Start(defUnzipDir, tempDir, std::move(hooks));
  SetTitle(ToWx(logic_.caption()));
  CentreOnParent();
}

wxWindow* CUnzipDialog::ControlOf(int controlId) const {
  auto it = controls_.find(controlId);
  return it == controls_.end() ? nullptr : it->second;
}

void CUnzipDialog::ReadControls() {
  logic_.alwaysOverwrite = overwrite_->GetValue() ? 1 : 0;
  logic_.targetFolder = PathFromWx(folder_->GetValue());
}

void CUnzipDialog::WriteControls() {
  overwrite_->SetValue(logic_.alwaysOverwrite != 0);
  const wxString folder = ToWx(logic_.targetFolder);
  if (folder_->GetValue() != folder) folder_->ChangeValue(folder);

  // Most writes only add lines: append those instead of replacing the text.
  const std::string shown = MessagesForDisplay(logic_.messages);
  if (shown != messagesShown_) {
    if (!messagesShown_.empty() && shown.compare(0, messagesShown_.size(), messagesShown_) == 0) {
      messages_->AppendText(ToWx(shown.substr(messagesShown_.size())));
    } else {
      messages_->ChangeValue(ToWx(shown));
    }
    messagesShown_ = shown;
    messages_->ShowPosition(messages_->GetLastPosition());
  }
  status_->SetLabelText(ToWx(StatusForDisplay(logic_.statusText)));
  if (!logic_.unzipEnabled() && unzip_->HasFocus()) {
    // A disabled button that keeps the focus takes the keys with it (GTK):
    // Esc must still reach the dialog and ask about the abort.
    exit_->SetFocus();
    focusMoved_ = true;
  }
  unzip_->Enable(logic_.unzipEnabled());
  exit_->SetLabel(logic_.exitCaption());
  if (logic_.unzipEnabled() && focusMoved_) {
    if (exit_->HasFocus()) unzip_->SetFocus();
    focusMoved_ = false;
  }
}

void CUnzipDialog::OnUnzip(wxCommandEvent&) { logic_.Unzip(); }

void CUnzipDialog::OnExit(wxCommandEvent&) {
  if (logic_.ExitOrAbort()) EndModal(wxID_CANCEL);
}

void CUnzipDialog::OnBrowse(wxCommandEvent&) {
  // The chooser starts where the edit box says, also when it was just typed.
  ReadControls();
  const std::string chosen = CFolderChooserDialog(this, logic_.targetFolder).DoModal();
  if (!chosen.empty()) logic_.FolderChosen(chosen);
}

void CUnzipDialog::OnClose(wxCloseEvent& event) {
  if (logic_.ExitOrAbort()) {
    EndModal(wxID_CANCEL);
  } else if (event.CanVeto()) {
    event.Veto();
  }
}

void CUnzipDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE) {
    if (help_) help_();
    return;
  }
  event.Skip();
}

void RunUnzipDialog(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir,
                    const std::string& tempDir, std::function<void()> help) {
  CUnzipDialog dialog(parent, zipPath, defUnzipDir, tempDir, std::move(help));
  dialog.ShowModal();
}

}  // namespace qlx
