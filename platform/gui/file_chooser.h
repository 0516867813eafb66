// The file and folder choosers of the programs with a window, behind one
// seam: a program asks ChooseFile, which shows the toolkit's own dialog
// unless another implementation was installed in its place (the window
// tests answer each chooser in the test process that way).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxFileDialog;
class wxWindow;

namespace qlx::platform {

enum class ChooserKind { Open, Save, Folder };

struct FileChooserRequest {
  ChooserKind kind = ChooserKind::Open;
  std::string title;
  std::string folder;    // where the chooser starts
  std::string name;      // the name it proposes (Open, Save)
  std::string wildcard;  // the filters, "text|pattern|text|pattern" (Open, Save)
  bool mustExist = false;        // Open: only an existing file
  bool overwritePrompt = false;  // Save: asks before an existing file is replaced
  // An extra check box under the chooser ("" for none) and its state when
  // the chooser opens; an extra Help button when `help` is set.
  std::string checkBoxText;
  bool checked = false;
  std::function<void()> help;
};

struct FileChooserAnswer {
  std::string path;      // the chosen file or folder, full path
  bool checked = false;  // the extra check box when the choice was confirmed
};

// Shows the chooser modally over `parent`; nullopt when it was cancelled.
std::optional<FileChooserAnswer> ChooseFile(wxWindow* parent, const FileChooserRequest& request);

// The toolkit's file dialog for an Open or Save request, not yet shown (no
// extra controls): what ChooseFile shows when no other implementation is in
// place.
std::unique_ptr<wxFileDialog> NewFileDialog(wxWindow* parent, const FileChooserRequest& request);

using FileChooserImpl = std::function<std::optional<FileChooserAnswer>(wxWindow*, const FileChooserRequest&)>;
// Installs what answers ChooseFile (nullptr: the toolkit's dialogs again);
// returns the previous one so that a caller can put it back.
FileChooserImpl SetFileChooserImpl(FileChooserImpl impl);

}  // namespace qlx::platform
