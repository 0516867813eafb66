// Test-only: the toolkit's own file dialogs in the test process, read and
// answered while they are on the screen, as a person would.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/gui/file_chooser.h"

namespace qlx::testing {

// What a file chooser offered and what taking that offer answered.
struct TakenOffer {
  std::string offered;  // the name in its name field while on the screen
  std::string path;     // the full path the chooser gives for it
};

// Shows `request` in the toolkit's own chooser (never an installed one) and
// takes the name it offers as it is; nullopt when no dialog came.
std::optional<TakenOffer> TakeTheOffer(const platform::FileChooserRequest& request);

// What the system's file dialog showed, read from its own controls while it
// was open (Windows).
struct ShownFileDialog {
  bool found = false;        // a dialog came
  bool system = false;       // it is the system's own dialog window, no toolkit's copy
  std::string title;
  std::string name;          // its file name field
  bool hasCheckBox = false;  // the extra check box, found by its text
  bool checked = false;
  bool hasHelp = false;      // an extra "&Help" button
  // The message with which the dialog refused the answer (it was then
  // cancelled); "" when it took it.
  std::string refusal;
};

// How to answer it: the extra Help button pressed, the name typed and the
// check box clicked first, then the dialog's own OK (Open, Save) or Cancel
// button pressed.
struct FileDialogReply {
  bool confirm = true;
  bool pressHelp = false;
  std::optional<std::string> name;
  std::optional<bool> check;
};

// Windows: platform::ChooseFile(request) with the system's dialog, which is
// read into *shown once it is on the screen and answered by reply(*shown).
// With `picture` set, a picture of it as it was read is kept as
// <build>/screenshots/PICTURE.png.
std::optional<platform::FileChooserAnswer> ChooseAndAnswer(
    const platform::FileChooserRequest& request, const std::function<FileDialogReply(const ShownFileDialog&)>& reply,
    ShownFileDialog* shown, const std::string& picture = "");

}  // namespace qlx::testing
