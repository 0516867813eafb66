/*
 * Checks the wizard's page logic without a window. The first tests call the line and folder
 * helpers directly with tables of cases; the later ones pass RunWizard a ScriptedPages, which
 * hands out one scripted step per page and records what the page was given. Comparing that record
 * with the expected list checks both the order of the pages and the values carried between them.
 */
#include "setup/install/wizard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "setup/install/setup_texts.h"

namespace qlx::setup {
namespace {

TEST(ConfirmPage, OptionLinesAreFilledFromTheTop) {
  struct Case {
    int desktop, startMenu;
    std::string line1006, line1007;
  } cases[] = {
      {1, 1, kPage3DesktopLine, kPage3StartMenuLine},
      {1, 0, kPage3DesktopLine, ""},
      {0, 1, kPage3StartMenuLine, ""},
      {0, 0, "", ""},
  };
  for (const Case& c : cases) {
    const ConfirmLines lines = ConfirmPageLines(c.desktop, c.startMenu);
    EXPECT_EQ(lines.line1006, c.line1006) << c.desktop << c.startMenu;
    EXPECT_EQ(lines.line1007, c.line1007) << c.desktop << c.startMenu;
  }
  // The table compares against the same constants the code uses, so a changed text would pass it;
  // these literals pin the wording.
  EXPECT_STREQ(kPage3DesktopLine, "*  Place a shortcut icon on the Desktop.");
  EXPECT_STREQ(kPage3StartMenuLine, "*  Add a menu item to the Start Menu.");
}

TEST(FolderPage, TheEntryBecomesAFolder) {
  const std::string home = platform::HomeFolder();  // ends in "/"
  const std::string here = platform::CurrentFolder();
  EXPECT_EQ(DefaultInstallFolder(), home + ".local/opt/Corvanta/QLX Verifier/");
  struct Case {
    std::string typed, folder;
  } cases[] = {
      {"/opt/Corvanta/QLX", "/opt/Corvanta/QLX/"},
      {"/opt/Corvanta/QLX/", "/opt/Corvanta/QLX/"},
      {"", "/"},
      {"~/apps/qlx", home + "apps/qlx/"},
      {"~", home},
      {"rel/qlx", here + "/rel/qlx/"},
      {"/" + std::string(300, 'x'), "/" + std::string(258, 'x') + "/"},
  };
  // The last case types 301 characters: 259 are kept, the slash and 258 x, and the added separator
  // makes 260.
  for (const Case& c : cases) EXPECT_EQ(InstallFolderFromEntry(c.typed), c.folder) << c.typed;
}

// Pages answered from a script; records what each page was shown.
class ScriptedPages : public WizardPages {
 public:
  struct Step {
    // Not explicit, so a script can write a bare {PageResult::Next}; the defaults then leave the
    // page's values as shown.
    Step(PageResult r, std::string t = "", int d = -1, int s = -1)
        : result(r), typed(std::move(t)), desktop(d), startMenu(s) {}
    PageResult result;
    std::string typed;      // page 1: the edit box's text on leaving ("" keeps what it showed)
    int desktop, startMenu;  // page 2: the check boxes on leaving (-1 unchanged)
  };
  std::deque<Step> script;
  std::vector<std::string> shown;  // "1:<folder shown>", "2:<folder> d s", "3:<folder>|<1006>|<1007>"

  PageResult ShowFolderPage(std::string* folderText) override {
    shown.push_back("1:" + *folderText);
    const Step s = Next();
    // An empty entry cannot be scripted, since "" means unchanged.
    if (!s.typed.empty()) *folderText = s.typed;
    return s.result;
  }
  PageResult ShowOptionsPage(const std::string& folder, int* desktop, int* startMenu) override {
    // Recorded before the step is applied, so the entry holds what the wizard passed in, not the
    // answer.
    shown.push_back("2:" + folder + " " + std::to_string(*desktop) + " " + std::to_string(*startMenu));
    const Step s = Next();
    if (s.desktop >= 0) *desktop = s.desktop;
    if (s.startMenu >= 0) *startMenu = s.startMenu;
    return s.result;
  }
  PageResult ShowConfirmPage(const std::string& folder, const ConfirmLines& lines) override {
    shown.push_back("3:" + folder + "|" + lines.line1006 + "|" + lines.line1007);
    return Next().result;
  }

 private:
  Step Next() {
    EXPECT_FALSE(script.empty()) << "a page more than the script has";
    // EXPECT_FALSE does not stop the test, and front() on an empty deque is undefined. Cancel
    // makes RunWizard return, where Next or Back would keep asking for pages or report success.
    if (script.empty()) return Step(PageResult::Cancel);
    Step s = script.front();
    script.pop_front();
    return s;
  }
};

// Seven steps visit pages 1, 2, 1, 2, 3, 2, 3. The boxes cleared before the first Back show as 1 1
// on the next visit, while the 0 1 stored by Next survives the Back from page 3.
TEST(Wizard, BackShowsTheDefaultFolderAgainAndKeepsStoredOptions) {
  const std::string def = DefaultInstallFolder();
  ScriptedPages pages;
  pages.script = {
      {PageResult::Next, "/opt/first"},
      {PageResult::Back, "", 0, 0},       // Back does not store the boxes
      {PageResult::Next, "/opt/second"},  // page 1 showed the default again
      {PageResult::Next, "", 0, 1},
      {PageResult::Back},
      {PageResult::Next},                 // page 2 shows the stored options
      {PageResult::Next},
  };
  SetupChoices choices;
  ASSERT_TRUE(RunWizard(pages, &choices));
  EXPECT_EQ(pages.shown, (std::vector<std::string>{
                             "1:" + def,
                             "2:/opt/first/ 1 1",
                             "1:" + def,
                             "2:/opt/second/ 1 1",
                             "3:/opt/second/|*  Add a menu item to the Start Menu.|",
                             "2:/opt/second/ 0 1",
                             "3:/opt/second/|*  Add a menu item to the Start Menu.|",
                         }));
  EXPECT_EQ(choices.installFolder, "/opt/second/");
  EXPECT_EQ(choices.desktopOption, 0);
  EXPECT_EQ(choices.startMenuOption, 1);
}

TEST(Wizard, CancelOnAnyPageEndsIt) {
  for (int page = 1; page <= 3; ++page) {
    ScriptedPages pages;
    // Page 3 needs two Next steps before the Cancel, so three pages are shown.
    for (int i = 1; i < page; ++i) pages.script.push_back({PageResult::Next});
    pages.script.push_back({PageResult::Cancel});
    SetupChoices choices;
    EXPECT_FALSE(RunWizard(pages, &choices)) << page;
    EXPECT_EQ(pages.shown.size(), static_cast<std::size_t>(page));
  }
}

TEST(Wizard, BothOptionsOffLeavesNoOptionLines) {
  ScriptedPages pages;
  pages.script = {{PageResult::Next}, {PageResult::Next, "", 0, 0}, {PageResult::Next}};
  SetupChoices choices;
  ASSERT_TRUE(RunWizard(pages, &choices));
  // No folder was typed, so the default passes through InstallFolderFromEntry unchanged.
  EXPECT_EQ(pages.shown.back(), "3:" + DefaultInstallFolder() + "||");
  EXPECT_EQ(choices.desktopOption + choices.startMenuOption, 0);
}

}  // namespace
}  // namespace qlx::setup
