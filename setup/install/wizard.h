// The setup wizard's three pages as a state machine without any toolkit:
// what each page shows, what its buttons do, and the answers it collects.
// The window code (setup/gui/) shows the pages; tests script them.
#pragma once

#include <string>

namespace qlx::setup {

// The answers of the wizard, with the options' starting values.
struct SetupChoices {
  std::string installFolder;  // always ends in the separator
  int desktopOption = 1;
  int startMenuOption = 1;
};

// How a page was left.
enum class PageResult { Next = 1, Cancel = 2, Back = 3 };

// The two option lines of page 3 (statics 1006 and 1007), filled from the top.
struct ConfirmLines {
  std::string line1006;
  std::string line1007;
};
ConfirmLines ConfirmPageLines(int desktopOption, int startMenuOption);

// The folder page 1 shows every time it opens: the machine's folder for
// programs (platform::ProgramFilesFolder) + "Corvanta" + "QLX Verifier".
std::string DefaultInstallFolder();

// The installation folder from the text of edit box 1000: at most 259
// characters of it, a leading "~/" as the home folder, a relative folder
// taken from the current folder, and a separator appended when missing (an
// empty text gives the root).
std::string InstallFolderFromEntry(const std::string& text);

// The pages as the window code shows them; each call shows one modal page
// and tells how it was left.
class WizardPages {
 public:
  virtual ~WizardPages() = default;
  // Page 1: the edit box starts with `*folderText`; on leaving, the page
  // puts the edit box's text there.
  virtual PageResult ShowFolderPage(std::string* folderText) = 0;
  // Page 2: static 1004 shows `installFolder`; the check boxes start as
  // `*desktop` and `*startMenu` and the page puts their states there on
  // leaving (the wizard keeps them only on Next).
  virtual PageResult ShowOptionsPage(const std::string& installFolder, int* desktop, int* startMenu) = 0;
  // Page 3, the confirmation.
  virtual PageResult ShowConfirmPage(const std::string& installFolder, const ConfirmLines& lines) = 0;
};

// Runs the pages from page 1 until Finish (true, `choices` filled) or
// Cancel (false). `choices` brings the options' starting values.
bool RunWizard(WizardPages& pages, SetupChoices* choices);

}  // namespace qlx::setup
