/*
 * Walks the user through three pages and gathers the folder and options into a SetupChoices.
 * RunWizard holds the current page number and leaves the showing to WizardPages, storing a page's
 * answers only when it is left with Next. The folder helpers build the default and normalise what
 * was typed.
 */
#include "setup/install/wizard.h"

#include "platform/files.h"
#include "setup/install/install_actions.h"
#include "setup/install/setup_texts.h"

namespace qlx::setup {

ConfirmLines ConfirmPageLines(int desktopOption, int startMenuOption) {
  ConfirmLines lines;
  // Points at the first free line, so options 0 and 1 put the Start Menu text in line1006 and
  // leave line1007 empty.
  std::string* next = &lines.line1006;
  if (desktopOption) {
    lines.line1006 = kPage3DesktopLine;
    next = &lines.line1007;
  }
  if (startMenuOption) *next = kPage3StartMenuLine;
  return lines;
}

std::string DefaultInstallFolder() {
  return WithSep(WithSep(platform::ProgramFilesFolder()) + kPublisherFolder) + kKeyName + platform::kSep;
}

std::string InstallFolderFromEntry(const std::string& text) {
  // The cut comes before the home or current folder is added, so the result can exceed 259
  // characters.
  std::string folder = text.substr(0, 259);
  // front() below needs a non-empty string.
  if (folder.empty()) return std::string(1, platform::kSep);
  if (folder == "~" || folder.rfind("~/", 0) == 0) folder = WithSep(platform::HomeFolder()) + folder.substr(folder.size() > 1 ? 2 : 1);
  // The log, the uninstall entry and the shortcuts must name the folder
  // wherever they are used from.
  if (folder.front() != platform::kSep) folder = platform::FullPath(folder);
  return WithSep(folder);
}

bool RunWizard(WizardPages& pages, SetupChoices* choices) {
  int page = 1;
  while (true) {
    switch (page) {
      case 1: {
        // Set afresh on each visit, so a folder typed before going Back is not shown again.
        std::string text = DefaultInstallFolder();
        const PageResult r = pages.ShowFolderPage(&text);
        if (r == PageResult::Cancel) return false;
        if (r == PageResult::Next) {
          choices->installFolder = InstallFolderFromEntry(text);
          page = 2;
        }
        break;
      }
      case 2: {
        // Copies, so that Back drops changed check boxes.
        int desktop = choices->desktopOption, startMenu = choices->startMenuOption;
        const PageResult r = pages.ShowOptionsPage(choices->installFolder, &desktop, &startMenu);
        if (r == PageResult::Cancel) return false;
        if (r == PageResult::Next) {
          choices->desktopOption = desktop ? 1 : 0;
          choices->startMenuOption = startMenu ? 1 : 0;
          page = 3;
        } else {
          page = 1;
        }
        break;
      }
      default: {
        const PageResult r = pages.ShowConfirmPage(
            choices->installFolder, ConfirmPageLines(choices->desktopOption, choices->startMenuOption));
        if (r == PageResult::Cancel) return false;
        if (r == PageResult::Next) return true;
        page = 2;
        break;
      }
    }
  }
}

}  // namespace qlx::setup
