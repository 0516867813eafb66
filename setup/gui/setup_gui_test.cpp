// The wizard's pages and the progress window as real wxWidgets windows on a
// private X server: the pages walked forwards and back, what each shows, and
// a picture of each in <build>/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/files.h"
#include "platform/gui/testing/toolkit_test.h"
#include "platform/gui/wx_text.h"
#include "setup/gui/setup_windows.h"
#include "setup/install/setup_fixture.h"
#include "setup/install/setup_texts.h"
#include "testing/test_world.h"

namespace qlx::setup::gui {
namespace {

namespace fs = std::filesystem;

class SetupWindowsTest : public qlx::testing::ToolkitTest {
 protected:
  static std::string Label(wxDialog& page, int id) {
    wxWindow* w = page.FindWindow(id);
    return w ? FromWx(w->GetLabel()) : "<no control " + std::to_string(id) + ">";
  }
  static bool Checked(wxDialog& page, int id) { return dynamic_cast<wxCheckBox*>(page.FindWindow(id))->GetValue(); }
  static void Check(wxDialog& page, int id, bool on) { dynamic_cast<wxCheckBox*>(page.FindWindow(id))->SetValue(on); }

  // A text with its line breaks and runs of blanks as one blank: the pages
  // wrap their texts to the width of their places.
  static std::string Folded(const std::string& text) {
    std::string out;
    for (const char c : text) {
      const bool blank = c == ' ' || c == '\n';
      if (blank && (out.empty() || out.back() == ' ')) continue;
      out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  // Each of `texts` is on the page, and no text of the page needs more
  // height than its place has (a cut text), in the font the page got.
  static void ExpectTextsWhole(wxDialog& page, const std::vector<std::string>& texts) {
    std::vector<std::string> shown;
    for (wxWindow* w : page.GetChildren()) {
      auto* t = dynamic_cast<wxStaticText*>(w);
      if (!t) continue;
      shown.push_back(Folded(FromWx(t->GetLabel())));
      EXPECT_LE(t->GetBestSize().y, t->GetSize().y)
          << "cut: " << shown.back() << " needs " << t->GetBestSize().y << " px of " << t->GetSize().y;
    }
    for (const std::string& text : texts)
      EXPECT_NE(std::find(shown.begin(), shown.end(), Folded(text)), shown.end()) << "not shown: " << text;
  }

  // The picture (bitmap 103) in its place at the left.
  static void ExpectPicture(wxDialog& page) {
    wxWindow* picture = page.FindWindow(kIdPicture);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(page.ConvertPixelsToDialog(picture->GetPosition()), wxPoint(10, 7));
    EXPECT_EQ(page.ConvertPixelsToDialog(picture->GetSize()), wxSize(81, 161));
  }
};

TEST_F(SetupWindowsTest, WalkThePagesForwardsAndBack) {
  // Page 1 shows the default as it is; Next takes it as a full folder.
  const std::string def = DefaultInstallFolder();
  const std::string chosen = InstallFolderFromEntry(def);
  // Another absolute folder, typed without its final separator.
  const std::string typed = chosen + "elsewhere";
  int step = 0;
  std::vector<int> pagesSeen;
  WxWizardPages::SetShownHook([&](wxDialog& page, int number) {
    pagesSeen.push_back(number);
    EXPECT_EQ(FromWx(page.GetTitle()), kPageCaption);
    const wxSize du = page.ConvertPixelsToDialog(page.GetClientSize());
    EXPECT_EQ(du, wxSize(kPageWidth, kPageHeight));
    EXPECT_EQ(Label(page, kIdBack), kBackLabel);
    EXPECT_EQ(Label(page, kIdNext), number == 3 ? kFinishLabel : kNextLabel);
    EXPECT_EQ(Label(page, kIdCancel), kCancelLabel);
    ExpectPicture(page);
    auto* edit = dynamic_cast<wxTextCtrl*>(page.FindWindow(kIdFolderEdit));
    switch (step++) {
      case 0:  // page 1 with the default folder; Back is greyed
        ASSERT_TRUE(edit);
        EXPECT_EQ(FromWx(edit->GetValue()), def);
        EXPECT_FALSE(page.FindWindow(kIdBack)->IsEnabled());
        ExpectTextsWhole(page, {kPage1Welcome, kPage1Continue, kPage1FolderLabel, kPage1FolderHint});
        Picture(page, "setup-page1-folder");
        edit->SetValue(ToWx(typed));
        WxWizardPages::PressButton(page, kIdNext);
        break;
      case 1:  // page 2 with the typed folder and both options
        EXPECT_EQ(Label(page, kIdFolderText), typed + platform::kSep);
        EXPECT_TRUE(Checked(page, kIdLine1006));
        EXPECT_TRUE(Checked(page, kIdLine1007));
        EXPECT_TRUE(page.FindWindow(kIdBack)->IsEnabled());
        ExpectTextsWhole(page, {kPage2Intro, kPage2Item1, kPage2Item2Number, kSubmenuText, kDesktopOptionText,
                                kStartMenuOptionText, kPage2Closing});
        EXPECT_EQ(Label(page, kIdLine1006), kPage2Item3Number);
        EXPECT_EQ(Label(page, kIdLine1007), kPage2Item4Number);
        Picture(page, "setup-page2-options");
        Check(page, kIdLine1006, false);
        Check(page, kIdLine1007, false);
        WxWizardPages::PressButton(page, kIdBack);
        break;
      case 2:  // back on page 1: the default again, not what was typed
        ASSERT_TRUE(edit);
        EXPECT_EQ(FromWx(edit->GetValue()), def);
        WxWizardPages::PressButton(page, kIdNext);
        break;
      case 3:  // Back did not keep the cleared boxes; now both off for real
        EXPECT_EQ(Label(page, kIdFolderText), chosen);
        EXPECT_TRUE(Checked(page, kIdLine1006));
        EXPECT_TRUE(Checked(page, kIdLine1007));
        Check(page, kIdLine1006, false);
        Check(page, kIdLine1007, false);
        WxWizardPages::PressButton(page, kIdNext);
        break;
      case 4:  // page 3 without option lines
        EXPECT_EQ(Label(page, kIdFolderText), chosen);
        EXPECT_EQ(Label(page, kIdLine1006), "");
        EXPECT_EQ(Label(page, kIdLine1007), "");
        ExpectTextsWhole(page, {kPage3Intro, kPage3Item1, kPage3Star, kSubmenuText, kPage3Closing});
        Picture(page, "setup-page3-no-options");
        WxWizardPages::PressButton(page, kIdBack);
        break;
      case 5:  // only the Start menu
        EXPECT_FALSE(Checked(page, kIdLine1006));
        Check(page, kIdLine1007, true);
        WxWizardPages::PressButton(page, kIdNext);
        break;
      case 6:  // its line goes to the top line, 1006
        EXPECT_EQ(Label(page, kIdLine1006), kPage3StartMenuLine);
        EXPECT_EQ(Label(page, kIdLine1007), "");
        ExpectTextsWhole(page, {kPage3StartMenuLine});
        Picture(page, "setup-page3-start-menu");
        WxWizardPages::PressButton(page, kIdNext);
        break;
      default:
        ADD_FAILURE() << "one page too many";
        WxWizardPages::PressButton(page, kIdCancel);
    }
  });
  WxWizardPages pages;
  SetupChoices choices;
  const bool finished = RunWizard(pages, &choices);
  WxWizardPages::SetShownHook(nullptr);
  EXPECT_TRUE(finished);
  EXPECT_EQ(pagesSeen, (std::vector<int>{1, 2, 1, 2, 3, 2, 3}));
  EXPECT_EQ(choices.installFolder, chosen);
  EXPECT_EQ(choices.desktopOption, 0);
  EXPECT_EQ(choices.startMenuOption, 1);
}

TEST_F(SetupWindowsTest, CancelAndClosingEndTheWizard) {
  for (int way = 0; way < 2; ++way) {
    WxWizardPages::SetShownHook([way](wxDialog& page, int) {
      if (way == 0) WxWizardPages::PressButton(page, kIdCancel);
      else page.Close();
    });
    WxWizardPages pages;
    SetupChoices choices;
    EXPECT_FALSE(RunWizard(pages, &choices)) << way;
  }
  WxWizardPages::SetShownHook(nullptr);
}

TEST_F(SetupWindowsTest, ProgressWindowOverARealExtraction) {
  // A window that takes its picture half-way through the members.
  struct Watching : WxExtractProgress {
    int members = 0;
    std::string caption, archive;
    void SetCurrent(const std::string& text) override {
      WxExtractProgress::SetCurrent(text);
      if (++members == 3) {
        caption = FromWx(Window()->GetTitle());
        archive = FromWx(Window()->FindWindow(kIdArchiveText)->GetLabel());
        EXPECT_EQ(FromWx(Window()->FindWindow(kIdCurrentText)->GetLabel()), text);
        EXPECT_EQ(Window()->ConvertPixelsToDialog(Window()->GetClientSize()), wxSize(kProgressWidth, kProgressHeight));
        HandleMessages();
        wxMilliSleep(300);
        HandleMessages();
        Picture(*Window(), "setup-progress");
      }
    }
  } progress;
  std::vector<testing::Member> members = testing::SampleMembers();
  members.push_back({"res/big.bin", std::string(300000, 'x')});
  const fs::path source = testing::MakeSetupFolder(members);
  const fs::path target = qlx::testing::FreshDir("extract-into");
  ASSERT_EQ(ExtractArchive(qlx::testing::Utf8(source), "data1.qlz", qlx::testing::Utf8(target), nullptr, &progress), 0);
  EXPECT_EQ(progress.members, 5);  // the folder entry shows nothing
  EXPECT_EQ(progress.caption, "Installing files to: " + qlx::testing::Utf8(target) + platform::kSep);
  EXPECT_EQ(progress.archive, "Decompressing: " + qlx::testing::Utf8(source / "data1.qlz"));
  EXPECT_EQ(progress.Window(), nullptr);
  EXPECT_EQ(qlx::testing::ReadFileBytes(target / "res" / "big.bin").size(), 300000u);
}

}  // namespace
}  // namespace qlx::setup::gui
