// The report by keyboard and clipboard, the verifier's window in the test
// process driven with real input: Tab and Shift+Tab move the focus ring
// over the drawn buttons and Enter or Space press the focused one; the
// report's context menu and Ctrl+Shift+C put the report, as qlcheck prints
// it, on the clipboard (read back with xclip), and Copy Signature ID its
// ID. A picture of the focus ring goes to <build>/screenshots/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include <wx/clipbrd.h>

#include "verifier/commands.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/testing/qlver_window.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ViewState;

class QlverKeyboard : public testing::QlverWindowTest {};

// A file signed by a valid signature that is not in the Trusted List.
fs::path SignedFile(const fs::path& file) {
  testing::SignedFileParts parts;
  parts.name = "letter.txt";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return fs::weakly_canonical(file);
}

// The focus ring lies wholly inside the view's visible area.
bool RingInView(const ViewState& s) { return s.focusRect.top >= 0 && s.focusRect.bottom <= s.clientHeight; }

std::string Where(const ViewState& s) {
  return std::to_string(s.focusRect.top) + ".." + std::to_string(s.focusRect.bottom) + " in " +
         std::to_string(s.clientHeight) + ", scrolled " + std::to_string(s.scrollY);
}

std::string Attention(const fs::path& file) { return "File \"" + file.string() + "\"\r\nis signed by a VALID"; }

TEST_F(QlverKeyboard, TabAndEnterOrSpacePressTheFocusedButton) {
  const fs::path file = SignedFile(dir() / "letter.txt.sig");
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    ViewState s = WaitForKind("Attention", Attention(file));
    ASSERT_EQ(s.ButtonNames(), (std::vector<std::string>{"LookUpButton", "AddTrustedButton", "OpenOrRunButton",
                                                         "RecoverButton", "CheckFileButton"}));
    EXPECT_EQ(s.focus, "");
    // A low window, so that the buttons lie below its visible part: the view
    // scrolls each focused one into view.
    x_->Xdotool({"windowsize", Window(), "720", "300"});
    EXPECT_TRUE(WaitUntil([] { return testing::ReadView(*TheApp().view()).clientHeight < 300; }));

    // Tab, Tab: Add, with its ring around its caption and picture.
    Keys({"Tab"});
    s = WaitView([](const ViewState& v) { return v.focus == "LookUpButton"; });
    EXPECT_TRUE(RingInView(s)) << Where(s);
    EXPECT_GT(s.scrollY, 0);
    Keys({"Tab"});
    s = WaitView([](const ViewState& v) { return v.focus == "AddTrustedButton"; });
    EXPECT_TRUE(RingInView(s)) << Where(s);
    const testing::Rect picture = s.FindButton("AddTrustedButton")->rect;
    EXPECT_LT(s.focusRect.left, picture.left);  // the caption is inside the ring too
    EXPECT_EQ(s.focusRect.right, picture.right);
    EXPECT_LE(s.focusRect.top, picture.top);
    EXPECT_GE(s.focusRect.bottom, picture.bottom);
    Screenshot("focus-ring-add");

    // Enter presses it: the report becomes Trusted and the ring is gone (Add
    // is no longer drawn, so a second Enter cannot undo the first).
    Keys({"Return"});
    s = WaitForKind("Trusted", "The above file is signed by a TRUSTED digital signature.\r\n");
    EXPECT_EQ(s.trusted, 1);
    EXPECT_EQ(s.focus, "");

    // Shift+Tab from no focus starts at the last button, then goes back to
    // Delete; Space presses it.
    ASSERT_EQ(s.ButtonNames(),
              (std::vector<std::string>{"DeleteTrustedButton", "OpenOrRunButton", "RecoverButton", "CheckFileButton"}));
    Keys({"shift+Tab"});
    s = WaitView([](const ViewState& v) { return v.focus == "CheckFileButton"; });
    EXPECT_TRUE(RingInView(s)) << Where(s);
    Keys({"shift+Tab", "shift+Tab", "shift+Tab"});
    WaitView([](const ViewState& v) { return v.focus == "DeleteTrustedButton"; });
    Keys({"space"});
    s = WaitForKind("Attention", Attention(file));
    EXPECT_EQ(s.trusted, 0);
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
}

// The clipboard's text, "" while it has none.
std::string Clipboard(testing::XSession& x) { return x.Run({"xclip", "-o", "-selection", "clipboard"}); }

TEST_F(QlverKeyboard, TheReportAndItsSignatureIdGoOnTheClipboard) {
  if (testing::FindOnPath("xclip").empty()) GTEST_SKIP() << "xclip is not installed (scripts/deps.sh)";
  // A name with an escape character and accents: the copy is UTF-8 with the
  // control escaped, exactly as qlcheck prints it.
  const fs::path file = SignedFile(dir() / "r\x1b[31m\xc3\xa9sum\xc3\xa9.txt.sig");
  const testing::ProgramRun qlcheck = testing::RunProgram({testing::BuiltProgram("qlcheck"), file.string()});
  ASSERT_EQ(qlcheck.exitCode, 1) << qlcheck.err;
  const std::string expected = qlcheck.out;
  ASSERT_NE(expected.find("\\x1b[31m\xc3\xa9sum\xc3\xa9.txt.sig"), std::string::npos) << expected;

  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState s = WaitForKind("Attention", "File \"");
    const std::size_t at = s.body.find("Signature ID:\t");
    ASSERT_NE(at, std::string::npos) << s.body;
    const std::string id = s.body.substr(at + 14, s.body.find("\r\n", at) - at - 14);
    ASSERT_NE(expected.find("Signature ID:\t" + id + "\n"), std::string::npos) << expected;

    // Opens the report's context menu with the right button and picks its
    // `item`-th entry with the keyboard once the menu is open.
    auto pick = [&](int item, const std::string& screenshot) {
      const int before = MenusOpened();
      // xdotool's --sync waits for a move that never comes when the pointer
      // is there already: each item is picked from another place.
      x_->Xdotool({"mousemove", "--sync", std::to_string(s.originX + 420 + item), std::to_string(s.originY + 330)});
      x_->Xdotool({"click", "3"});
      ASSERT_TRUE(WaitUntil([&] { return MenusOpened() > before; }, 20s));
      if (!screenshot.empty()) {
        EXPECT_TRUE(x_->Screenshot("root", testing::ScreenshotDir() / (screenshot + ".png")));
      }
      std::vector<std::string> keys(static_cast<std::size_t>(item), "Down");
      keys.push_back("Return");
      x_->Keys("", keys);
    };
    std::string got;
    auto clipboardBecomes = [&](const std::string& want) {
      const auto until = std::chrono::steady_clock::now() + 20s;
      while ((got = Clipboard(*x_)) != want && std::chrono::steady_clock::now() < until) {
        WaitUntil([] { return true; });
      }
      return got == want;
    };
    // The context menu's first item: Copy Report Text.
    pick(1, "report-context-menu");
    EXPECT_TRUE(clipboardBecomes(expected)) << "clipboard:\n" << got;
    // Its second: Copy Signature ID.
    pick(2, "");
    EXPECT_TRUE(clipboardBecomes(id)) << "clipboard:\n" << got;
    // Ctrl+Shift+C: the report again, and not Ctrl+C's Check Signature dialog.
    Gui([] {
      wxTheClipboard->Clear();
      return 0;
    });
    Keys({"ctrl+shift+c"});
    EXPECT_TRUE(clipboardBecomes(expected)) << "clipboard:\n" << got;
    EXPECT_TRUE(ChoosersAsked().empty());
    // Ctrl+C is still Check Signature.
    AnswerChooser(std::nullopt);
    Keys({"ctrl+c"});
    EXPECT_TRUE(WaitUntil([&] { return ChoosersAsked().size() == 1; }));
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
}

}  // namespace
}  // namespace qlx
