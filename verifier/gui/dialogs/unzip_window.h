// CUnzipDialog: the Unzip dialog's window, its controls at the resource's
// dialog-unit positions, driving UnzipDialogLogic; and CFolderChooserDialog,
// the folder chooser behind Browse.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <wx/dialog.h>

#include "verifier/dialogs/unzip_dialog.h"

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace qlx {

// The platform's folder chooser, opened on a folder. It answers with a
// folder, not a file: the folder with its final separator, the form
// UnzipDialogLogic::FolderChosen takes; "" when it was cancelled.
class CFolderChooserDialog {
 public:
  CFolderChooserDialog(wxWindow* parent, const std::string& initialFolder);
  std::string DoModal();

 private:
  wxWindow* parent_;
  std::string initialFolder_;
};

// The messages as a GTK text control shows them: CR LF (and a lone CR)
// become LF.
std::string MessagesForDisplay(const std::string& messages);
// The status line in one line: line ends at its end are dropped, the others
// become one blank each.
std::string StatusForDisplay(const std::string& status);

class CUnzipDialog : public wxDialog {
 public:
  // `defUnzipDir` is the setting DefUnzipDir (changed by Browse and Unzip);
  // `tempDir` is TempDir, where "unzipped.log" lives during an unzip.
  // `help` opens the help at the dialog's topic (F1).
  CUnzipDialog(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir, const std::string& tempDir,
               std::function<void()> help);

  UnzipDialogLogic& logic() { return logic_; }


  // The window of a control id of kUnzipDialogControls (not the static
  // texts), or null.
  wxWindow* ControlOf(int controlId) const;

 private:
  void ReadControls();
  void WriteControls();
  void OnUnzip(wxCommandEvent&);
  void OnExit(wxCommandEvent&);
  void OnBrowse(wxCommandEvent&);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);

  UnzipDialogLogic logic_;
  std::map<int, wxWindow*> controls_;
  wxCheckBox* overwrite_ = nullptr;
  wxTextCtrl* folder_ = nullptr;
  wxTextCtrl* messages_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxButton* unzip_ = nullptr;
  wxButton* exit_ = nullptr;
  std::function<void()> help_;
  std::string messagesShown_;  // the messages box's text as last written
  bool focusMoved_ = false;    // from Unzip to Abort while busy
};

// Runs the dialog modally on `zipPath`.
void RunUnzipDialog(wxWindow* parent, const std::string& zipPath, std::string* defUnzipDir,
                    const std::string& tempDir, std::function<void()> help);

}  // namespace qlx
