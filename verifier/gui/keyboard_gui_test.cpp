// The report by keyboard and clipboard in the real qlver under Xvfb, driven
// with real input (xdotool): Tab and Shift+Tab move the focus ring over the
// drawn buttons and Enter or Space press the focused one; the report's
// context menu and Ctrl+Shift+C put the report, as qlcheck prints it, on the
// clipboard (read back with xclip), and Copy Signature ID its ID. A picture
// of the focus ring goes to <build>/screenshots/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/qlver_driver.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Eventually;
using testing::Qlver;
using testing::XSession;
using State = testing::QlverState;

class QlverKeyboard : public testing::WindowTest {};

// A file signed by a valid signature that is not in the Trusted List.
fs::path SignedFile(const fs::path& file) {
  testing::SignedFileParts parts;
  parts.name = "letter.txt";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return file;
}

// The focus ring lies wholly inside the view's visible area.
bool RingInView(const State& s) {
  const std::vector<std::string> ring = testing::SplitStateFields(s.Get("focusRect"), ',', 4);
  const std::vector<std::string> client = testing::SplitStateFields(s.Get("client"), ',', 2);
  if (ring.size() != 4 || client.size() != 2) return false;
  return std::stoi(ring[1]) >= 0 && std::stoi(ring[3]) <= std::stoi(client[1]);
}

std::string Attention(const fs::path& file) { return "File \"" + file.string() + "\"\r\nis signed by a VALID"; }

TEST_F(QlverKeyboard, TabAndEnterOrSpacePressTheFocusedButton) {
  Qlver q(*x_, testing::FreshDir("keys"));
  const fs::path file = SignedFile(q.dir() / "letter.txt.sig");
  q.Start({file.string()});
  State s = q.WaitForKind("Attention", Attention(file));
  ASSERT_EQ(s.ButtonNames(), (std::vector<std::string>{"LookUpButton", "AddTrustedButton", "OpenOrRunButton",
                                                       "RecoverButton", "CheckFileButton"}));
  EXPECT_EQ(s.Get("focus"), "");
  // A low window, so that the buttons lie below its visible part: the view
  // scrolls each focused one into view.
  x_->Xdotool({"windowsize", q.Window(), "720", "300"});

  // Tab, Tab: Add, with its ring around its caption and picture.
  q.Keys({"Tab"});
  s = q.WaitView([](const State& v) { return v.Get("focus") == "LookUpButton"; });
  EXPECT_TRUE(RingInView(s)) << s.Get("focusRect") << " in " << s.Get("client") << ", scrolled " << s.Get("scroll");
  EXPECT_NE(s.Get("scroll"), "0,0");
  q.Keys({"Tab"});
  s = q.WaitView([](const State& v) { return v.Get("focus") == "AddTrustedButton"; });
  EXPECT_TRUE(RingInView(s)) << s.Get("focusRect") << " in " << s.Get("client");
  const std::vector<std::string> ring = testing::SplitStateFields(s.Get("focusRect"), ',', 4);
  ASSERT_EQ(ring.size(), 4u) << s.Get("focusRect");
  const testing::Rect picture = s.FindButton("AddTrustedButton")->rect;
  EXPECT_LT(std::stoi(ring[0]), picture.left);  // the caption is inside the ring too
  EXPECT_EQ(std::stoi(ring[2]), picture.right);
  EXPECT_LE(std::stoi(ring[1]), picture.top);
  EXPECT_GE(std::stoi(ring[3]), picture.bottom);
  q.Screenshot("focus-ring-add");

  // Enter presses it: the report becomes Trusted and the ring is gone (Add
  // is no longer drawn, so a second Enter cannot undo the first).
  q.Keys({"Return"});
  s = q.WaitForKind("Trusted", "The above file is signed by a TRUSTED digital signature.\r\n");
  EXPECT_EQ(s.Int("trusted"), 1);
  EXPECT_EQ(s.Get("focus"), "");

  // Shift+Tab from no focus starts at the last button, then goes back to
  // Delete; Space presses it.
  ASSERT_EQ(s.ButtonNames(),
            (std::vector<std::string>{"DeleteTrustedButton", "OpenOrRunButton", "RecoverButton", "CheckFileButton"}));
  q.Keys({"shift+Tab"});
  s = q.WaitView([](const State& v) { return v.Get("focus") == "CheckFileButton"; });
  EXPECT_TRUE(RingInView(s)) << s.Get("focusRect") << " in " << s.Get("client");
  q.Keys({"shift+Tab", "shift+Tab", "shift+Tab"});
  q.WaitView([](const State& v) { return v.Get("focus") == "DeleteTrustedButton"; });
  q.Keys({"space"});
  s = q.WaitForKind("Attention", Attention(file));
  EXPECT_EQ(s.Int("trusted"), 0);
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

// The clipboard's text, "" while it has none.
std::string Clipboard(XSession& x) { return x.Run({"xclip", "-o", "-selection", "clipboard"}); }

// Opens the report's context menu with the right button and picks its
// `item`-th entry with the keyboard; with `screenshot` a picture of the
// screen with the menu open.
void PickFromContextMenu(XSession& x, const State& view, int item, const std::string& screenshot = "") {
  // xdotool's --sync waits for a move that never comes when the pointer is
  // there already: each item is picked from another place.
  x.Xdotool({"mousemove", "--sync", std::to_string(view.OriginX() + 420 + item), std::to_string(view.OriginY() + 330)});
  x.Xdotool({"click", "3"});
  std::vector<std::string> keys(static_cast<std::size_t>(item), "Down");
  keys.push_back("Return");
  std::this_thread::sleep_for(500ms);  // the menu maps and grabs the keyboard first
  if (!screenshot.empty()) testing::SaveScreenshot(x, "root", screenshot);
  x.Keys("", keys);
}

TEST_F(QlverKeyboard, TheReportAndItsSignatureIdGoOnTheClipboard) {
  if (testing::FindOnPath("xclip").empty()) GTEST_SKIP() << "xclip is not installed (scripts/deps.sh)";
  Qlver q(*x_, testing::FreshDir("clipboard"));
  // A name with an escape character and accents: the copy is UTF-8 with the
  // control escaped, exactly as qlcheck prints it.
  const fs::path file = SignedFile(q.dir() / "r\x1b[31m\xc3\xa9sum\xc3\xa9.txt.sig");
  q.Start({file.string()});
  const State s = q.WaitForKind("Attention", "File \"");

  testing::RunOptions options;
  options.env["QLX_REGISTRY_DIR"] = (q.dir() / "registry").string();
  const testing::ProgramRun qlcheck = testing::RunProgram({testing::BuiltProgram("qlcheck"), file.string()}, options);
  ASSERT_EQ(qlcheck.exitCode, 1) << qlcheck.err;
  const std::string expected = qlcheck.out;
  ASSERT_NE(expected.find("\\x1b[31m\xc3\xa9sum\xc3\xa9.txt.sig"), std::string::npos) << expected;
  const std::string body = s.Get("body");
  const std::size_t at = body.find("Signature ID:\t");
  ASSERT_NE(at, std::string::npos) << body;
  const std::string id = body.substr(at + 14, body.find("\r\n", at) - at - 14);
  ASSERT_NE(expected.find("Signature ID:\t" + id + "\n"), std::string::npos) << expected;

  // The context menu's first item: Copy Report Text.
  PickFromContextMenu(*x_, s, 1, "report-context-menu");
  std::string got;
  EXPECT_TRUE(Eventually([&] { return (got = Clipboard(*x_)) == expected; })) << "clipboard:\n" << got;
  // Its second: Copy Signature ID.
  PickFromContextMenu(*x_, s, 2);
  EXPECT_TRUE(Eventually([&] { return (got = Clipboard(*x_)) == id; })) << "clipboard:\n" << got;
  // Ctrl+Shift+C: the report again, and not Ctrl+C's Check Signature dialog.
  q.Keys({"ctrl+shift+c"});
  EXPECT_TRUE(Eventually([&] { return (got = Clipboard(*x_)) == expected; })) << "clipboard:\n" << got;
  EXPECT_EQ(x_->Xdotool({"search", "--onlyvisible", "--name", "^Open the File You Want to Check"}), "");
  // Ctrl+C is still Check Signature.
  q.Keys({"ctrl+c"});
  const std::string dialog = x_->WaitForWindow("^Open the File You Want to Check[.][.][.]$", 20s);
  ASSERT_FALSE(dialog.empty()) << q.Stderr();
  x_->Keys(dialog, {"Escape"});
  EXPECT_TRUE(Eventually(
      [&] { return x_->Xdotool({"search", "--onlyvisible", "--name", "^Open the File You Want to Check"}).empty(); }));
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

}  // namespace
}  // namespace qlx
