// The wx message box on a private X server: each box shows the icon its
// caller asks for, its title (in the title bar and as the heading above the
// text) and its text, with the default button asked for. A picture of each
// kind goes to <build>/screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "platform/gui/wx_messagebox.h"
#include "platform/gui/wx_text.h"
#include "platform/messagebox.h"
#include "testing/x_session.h"

namespace qlx::platform {
namespace {

using qlx::testing::XSession;

// What a box showed, seen from inside its modal loop.
struct Seen {
  std::string title;
  std::vector<std::string> texts;
  bool iconShown = false;
  bool iconMatches = false;
  int defaultId = 0;
};

bool SamePixels(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk()) return false;
  const wxImage ia = a.ConvertToImage(), ib = b.ConvertToImage();
  if (ia.GetSize() != ib.GetSize()) return false;
  const std::size_t n = static_cast<std::size_t>(ia.GetWidth()) * static_cast<std::size_t>(ia.GetHeight());
  if (!std::equal(ia.GetData(), ia.GetData() + n * 3, ib.GetData())) return false;
  if (ia.HasAlpha() != ib.HasAlpha()) return false;
  return !ia.HasAlpha() || std::equal(ia.GetAlpha(), ia.GetAlpha() + n, ib.GetAlpha());
}

// Looks at every box when it opens, takes its picture once it is drawn and
// presses its default button (what Enter does).
class BoxWatch : public wxModalDialogHook {
 public:
  wxArtID expectedArt;
  std::string picture;
  Seen seen;

 protected:
  int Enter(wxDialog* dialog) override {
    // The generic box's ShowModal and the dialog's below it both tell.
    if (dialog != open_) wxTheApp->CallAfter([this, dialog] { Look(dialog); });
    open_ = dialog;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { open_ = nullptr; }

 private:
  wxDialog* open_ = nullptr;
  std::unique_ptr<wxTimer> timer_;

 public:
  // Before the toolkit ends.
  void Done() { timer_.reset(); }

 private:

  void Look(wxDialog* dialog) {
    seen = Seen{};
    seen.title = FromWx(dialog->GetTitle());
    for (wxWindow* child : dialog->GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child)) seen.texts.push_back(FromWx(text->GetLabel()));
      if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child)) {
        seen.iconShown = bitmap->IsShown() && bitmap->GetSize().x > 0;
        seen.iconMatches = SamePixels(bitmap->GetBitmap(), wxArtProvider::GetBitmap(expectedArt, wxART_MESSAGE_BOX));
      }
    }
    wxWindow* def = dialog->GetDefaultItem();
    seen.defaultId = def ? def->GetId() : 0;
    // The picture once the box has been drawn.
    timer_ = std::make_unique<wxTimer>();
    timer_->Bind(wxEVT_TIMER, [this, dialog](wxTimerEvent&) {
      dialog->Update();
      const wxRect r = dialog->GetScreenRect();
      if (!picture.empty() && !qlx::testing::FindOnPath("import").empty()) {
        XSession::Get(nullptr, false)->Screenshot("root", qlx::testing::ScreenshotDir() / (picture + ".png"), r.x,
                                                  r.y, r.width, r.height);
      }
      dialog->EndModal(seen.defaultId);
    });
    timer_->StartOnce(300);
  }
};

class WxMessageBoxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    XSession* x = XSession::Get(&why, false);
    if (!x) GTEST_SKIP() << why;
    setenv("DISPLAY", x->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    InstallWxMessageBoxStartingToolkit(0, nullptr);
    watch_.Register();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;  // skipped
    watch_.Unregister();
    watch_.Done();
    RemoveWxMessageBox();
  }
  BoxWatch watch_;
  bool started_ = false;
};

TEST_F(WxMessageBoxWindow, ShowsTheIconTitleTextAndDefaultButtonAskedFor) {
  struct Case {
    MbIcon icon;
    wxArtID art;
    MbButtons buttons;
    int defaultButton;
    MbAnswer answer;
    int defaultId;
    const char* picture;
  } cases[] = {
      {MbIcon::Question, wxART_QUESTION, MbButtons::YesNo, 2, MbAnswer::No, wxID_NO, "messagebox-question"},
      {MbIcon::Error, wxART_ERROR, MbButtons::Ok, 1, MbAnswer::Ok, wxID_OK, "messagebox-stop"},
      {MbIcon::Warning, wxART_WARNING, MbButtons::OkCancel, 2, MbAnswer::Cancel, wxID_CANCEL, "messagebox-exclamation"},
      {MbIcon::Information, wxART_INFORMATION, MbButtons::YesNoCancel, 1, MbAnswer::Yes, wxID_YES,
       "messagebox-information"},
  };
  const std::string title = "Abort Operation? (a title long enough to be cut short by a narrow box)";
  const std::string text = "I am still busy checking file integrity. Do you want to abort?";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    watch_.expectedArt = c.art;
    watch_.picture = c.picture;
    EXPECT_EQ(MessageBox(text, title, c.buttons, c.icon, c.defaultButton), c.answer);
    EXPECT_EQ(watch_.seen.title, title);
    EXPECT_TRUE(watch_.seen.iconShown);
    EXPECT_TRUE(watch_.seen.iconMatches) << "not the icon asked for";
    EXPECT_EQ(watch_.seen.defaultId, c.defaultId);
    // The title also as the heading, then the text.
    EXPECT_EQ(watch_.seen.texts, (std::vector<std::string>{title, text}));
  }
}

TEST_F(WxMessageBoxWindow, WithoutATitleTheTextAloneAndNoIconWhenNoneIsAskedFor) {
  watch_.expectedArt = wxART_INFORMATION;
  EXPECT_EQ(MessageBox("just the text", "", MbButtons::Ok, MbIcon::None, 1), MbAnswer::Ok);
  EXPECT_EQ(watch_.seen.texts, (std::vector<std::string>{"just the text"}));
  EXPECT_FALSE(watch_.seen.iconShown);
}

}  // namespace
}  // namespace qlx::platform
