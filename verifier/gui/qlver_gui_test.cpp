// The verifier's main window in the test process under Xvfb, driven with
// real input (clicks and keys through the X server) and posted commands:
// its reports for files from the command line, a drop and the recent-file
// list, a click on a drawn button, closing and ending the session during a
// long check, and a screenshot of every report kind, in the light theme and
// a dark one, in <build>/screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/gui/wx_messagebox.h"
#include "platform/registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/testing/qlver_window.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MbAnswer;
using testing::ViewState;

class QlverWindow : public testing::QlverWindowTest {
 protected:
  fs::path File(const std::string& name) {
    if (files_.empty()) files_ = testing::WriteReportFiles(testing::FreshDir("files"));
    return files_ / name;
  }
  fs::path files_;
};

// A signed file of about 1 GiB whose check takes a while: zeros (a hole on
// disk) and a short text, in binary mode. Made once per test process.
std::string LongFile() {
  static std::string path;
  if (path.empty()) {
    const fs::path file = fs::weakly_canonical(testing::FreshDir("long")) / "long-check.bin";
    testing::SignedFileParts parts;
    parts.typeLetter = 'A';
    parts.name = "long-check.bin";
    parts.original = "the end of a long file\r\n";
    if (testing::WriteZeroPrefixedSignedFile(file.string(), std::int64_t{1} << 30, parts) > 0) path = file.string();
  }
  return path;
}

std::string Title(const std::string& path) { return "Quillseal(tm) Verifier 1.2 [" + path + "]"; }

// The checking report: Abort is its one command (the warning colour may
// stay from the report before it).
bool Checking(const ViewState& s) { return s.flags.find("canAbort") != std::string::npos; }

TEST_F(QlverWindow, StartedWithAFileShowsItsReportAndTitle) {
  const fs::path file = File("valid.txt.sig");
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState s = WaitForKind("Attention", "File \"" + file.string() + "\"\r\nis signed by a VALID");
    EXPECT_EQ(s.title, Title(file.string()));
    EXPECT_EQ(x_->WindowName(Window()), Title(file.string()));
    EXPECT_EQ(s.recent, std::vector<std::string>{file.string()});
    EXPECT_EQ(s.ButtonNames(), (std::vector<std::string>{"LookUpButton", "AddTrustedButton", "OpenOrRunButton",
                                                         "RecoverButton", "CheckFileButton"}));
    Screenshot("attention");

    // The traffic light opens the help at the page about the banners.
    ClickAt(s.originX + 25, s.originY + 30);
    const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - Reading a report", 15s);
    EXPECT_FALSE(help.empty()) << "no help window";
    if (!help.empty()) x_->Screenshot(help, testing::ScreenshotDir() / "help-banner.png");
    Command(kCmdExit);
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_TRUE(fs::is_empty(profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverWindow, HelpKeysOpenTheirPages) {
  ASSERT_TRUE(RunQlver({}, [&] {
    const ViewState s = WaitForKind("Plain", "\r\n\r\n");
    // Shift+F1, then a click on the eighth tool (Delete): that command's page.
    Keys({"shift+F1"});
    ClickAt(s.originX + 400, s.originY - 27);
    EXPECT_FALSE(x_->WaitForWindow("^Quillseal Verifier Help - The Trusted List$", 15s).empty());
    // F1 in the main window: the page of the window and its report.
    Keys({"F1"});
    EXPECT_FALSE(x_->WaitForWindow("^Quillseal Verifier Help - Reading a report$", 15s).empty());
  }));
}

TEST_F(QlverWindow, ADropAndARecentFileCheckAgain) {
  const fs::path first = File("valid.txt.sig"), dropped = File("expired.txt.sig"), notChecked = File("notyet.txt.sig");
  ASSERT_TRUE(RunQlver({first.string()}, [&] {
    ViewState s = WaitForKind("Attention", "File \"" + first.string());

    // A real drag of two files from another program: only the first is checked.
    testing::ChildProcess source;
    const fs::path sourceOut = testing::FreshDir("dragsource") / "out.txt";
    ASSERT_TRUE(source.Start({testing::BuiltProgram("qlx_drag_source"), dropped.string(), notChecked.string()},
                             x_->Environment(), sourceOut.string(), ""));
    ASSERT_FALSE(x_->WaitForWindow("^qlx drag source$", 20s).empty());
    x_->Drag(900, 700, s.originX + 300, s.originY + 200);
    s = WaitForKind("Warning",
                    "File \"" + dropped.string() + "\"\r\nis signed by a digital signature that has now EXPIRED.");
    EXPECT_EQ(s.title, Title(dropped.string()));
    EXPECT_EQ(s.recent, (std::vector<std::string>{dropped.string(), first.string()}));
    Screenshot("warning-expired");
    EXPECT_EQ(source.Wait(10s), 0);

    // File menu, second recent entry: the first file again, now at the top.
    Keys({"alt+f", "2"});
    s = WaitForKind("Attention", "File \"" + first.string());
    EXPECT_EQ(s.title, Title(first.string()));
    EXPECT_EQ(s.recent, (std::vector<std::string>{first.string(), dropped.string()}));

    // Exit from the menu; the list is kept in the settings.
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  const std::string section = "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List";
  EXPECT_EQ(platform::Registry::GetString(platform::RootKey::HKCU, section, "File1"), first.string());
  EXPECT_EQ(platform::Registry::GetString(platform::RootKey::HKCU, section, "File2"), dropped.string());
  EXPECT_EQ(Setting("DefInputDir"), first.parent_path().string() + "/");
}

TEST_F(QlverWindow, ClickOnAddMakesTheReportTrustedAndTheListIsKept) {
  const fs::path file = File("valid.txt.sig");
  std::string trustListPath;
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    ViewState s = WaitForKind("Attention", "File \"" + file.string());
    EXPECT_EQ(s.trusted, 0);
    ClickButton(s, "AddTrustedButton");
    s = WaitForKind("Trusted", "The above file is signed by a TRUSTED digital signature.\r\n");
    EXPECT_EQ(s.headline, "File \"" + file.string() + "\" can be TRUSTED.");
    EXPECT_EQ(s.trusted, 1);
    EXPECT_TRUE(s.FindButton("DeleteTrustedButton").has_value());
    EXPECT_FALSE(s.FindButton("AddTrustedButton").has_value());
    Screenshot("trusted");
    // Delete takes it out again; Add puts it back for the save at the end.
    ClickButton(s, "DeleteTrustedButton");
    s = WaitForKind("Attention", "File \"" + file.string());
    EXPECT_EQ(s.trusted, 0);
    ClickButton(s, "AddTrustedButton");
    s = WaitForKind("Trusted", "The above file is signed by a TRUSTED");
    EXPECT_EQ(s.trusted, 1);
    trustListPath = Gui([this] { return TheView().App().folders.trustListPath; });
    Command(kCmdExit);
    EXPECT_TRUE(WaitForEnd());
  }));
  // The list was saved with its code: the next start trusts the file at
  // once, without the warning that a list changed behind the verifier's
  // back brings.
  TrustedList saved;
  ASSERT_FALSE(trustListPath.empty());
  const ListLoadResult loaded = saved.Load(trustListPath);
  EXPECT_TRUE(loaded.fileFound);
  EXPECT_TRUE(loaded.codeChecked && loaded.codeMatched);
  EXPECT_FALSE(loaded.Failed());
  EXPECT_EQ(saved.Count(), 1u);
}

TEST_F(QlverWindow, ClosingDuringALongCheckAndAnsweringYesClosesAfterTheAbortedReport) {
  const std::string file = LongFile();
  ASSERT_FALSE(file.empty());
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Abort Operation?", MbAnswer::Yes);
  ASSERT_TRUE(RunQlver({file}, [&] {
    const ViewState s = WaitView(Checking);
    EXPECT_EQ(s.ButtonNames(), std::vector<std::string>{"AbortButton"});
    EXPECT_EQ(s.body, "Checking data integrity for file:\r\n\"" + file + "\"\r\nPlease wait...");
    Screenshot("checking");
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd(120s));
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Plain Operation aborted while checking file:");
  }));
  EXPECT_EQ(boxes.Pending(), 0u);
  EXPECT_TRUE(fs::is_empty(profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverWindow, ClosingDuringALongCheckAndAnsweringNoLetsItFinishAndADropWaitsForIt) {
  const std::string file = LongFile();
  const fs::path dropped = File("expired.txt.sig");
  ASSERT_FALSE(file.empty());
  // The toolkit's own question this time, as the program shows it.
  platform::InstallWxMessageBox();
  ASSERT_TRUE(RunQlver({file}, [&] {
    const ViewState s = WaitView(Checking);
    Keys({"alt+f", "x"});
    const std::string question = x_->WaitForWindow("^Abort Operation[?]$", 15s);
    ASSERT_FALSE(question.empty());
    x_->Screenshot(question, testing::ScreenshotDir() / "abort-question.png");
    x_->Keys(question, {"Return"});  // No is the default button
    EXPECT_TRUE(WaitWindowGone("Abort Operation?"));

    // A file dropped while the check runs is checked after it, never inside it.
    testing::ChildProcess source;
    ASSERT_TRUE(source.Start({testing::BuiltProgram("qlx_drag_source"), dropped.string()}, x_->Environment(), "",
                             ""));
    ASSERT_FALSE(x_->WaitForWindow("^qlx drag source$", 20s).empty());
    x_->Drag(900, 700, s.originX + 300, s.originY + 100);

    WaitForKind("Warning", "File \"" + dropped.string(), 180s);
    const std::vector<std::string> expected{"Plain ", "Plain Checking data integrity for file:",
                                            "Attention File \"" + file + "\"",
                                            "Plain Checking data integrity for file:",
                                            "Warning File \"" + dropped.string() + "\""};
    EXPECT_EQ(Log(), expected);
    // The long check's progress bar went up steadily, through every tenth
    // (the second check is too short to pass many).
    const std::vector<int> progress = Progress();
    std::vector<int> tenths;
    for (std::size_t i = 0; i < progress.size() && (i == 0 || progress[i] > progress[i - 1]); ++i) {
      tenths.push_back(progress[i] / 10);
    }
    EXPECT_GE(tenths.size(), 9u) << ::testing::PrintToString(progress);
    for (std::size_t i = 1; i < tenths.size(); ++i) EXPECT_EQ(tenths[i], tenths[i - 1] + 1);
    // The window is still there.
    EXPECT_TRUE(Gui([] { return TheApp().mainFrame() != nullptr; }));
  }));
  platform::SetMessageBoxImpl(nullptr);
}

TEST_F(QlverWindow, EndOfTheSessionDuringACheckAbortsItAndThenCloses) {
  const std::string file = LongFile();
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(RunQlver({file}, [&] {
    WaitView(Checking);
    // What a logoff sends; the program's own handler takes it.
    std::raise(SIGTERM);
    EXPECT_TRUE(WaitForEnd(120s));
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Plain Operation aborted while checking file:");
  }));
  EXPECT_TRUE(fs::is_empty(profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverWindow, AbortButtonDuringACheckShowsTheAbortedReport) {
  const std::string file = LongFile();
  ASSERT_FALSE(file.empty());
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Abort Operation?", MbAnswer::Yes);
  ASSERT_TRUE(RunQlver({file}, [&] {
    const ViewState s = WaitView(Checking);
    ClickButton(s, "AbortButton");
    const ViewState aborted = WaitForKind("Plain", "Operation aborted while checking file:\r\n\"" + file + "\"\r\n");
    EXPECT_EQ(aborted.ButtonNames(), std::vector<std::string>{"CheckFileButton"});
    EXPECT_EQ(aborted.flags, "canCheck,canList");
    Screenshot("error-600-aborted");
    EXPECT_TRUE(Gui([] { return TheApp().mainFrame() != nullptr; }));
  }));
  EXPECT_EQ(boxes.Pending(), 0u);
}

// Screenshots of the other reports, each checked for its kind and its first
// line: the opening report, the error reports and the other outcomes. One
// verifier per process: each file is checked by a drop-like request.
TEST_F(QlverWindow, EachReportKind) {
  const fs::path made = testing::FreshDir("made");
  // A notary certificate for another key: the notary check fails (501).
  testing::SignedFileParts parts;
  parts.certLetter = 'C';
  testing::CertificateParts cert;
  cert.subjectKey = testing::TestKey::Fixed(2).n;
  parts.certData = testing::MakeCertificate(cert);
  testing::WriteFileBytes(made / "bad-notary.txt.sig", testing::MakeSignedFile(parts).bytes);
  fs::create_directories(made / "a folder");
  const fs::path dir = fs::weakly_canonical(made);

  struct Case {
    std::string screenshot;
    std::string file;
    std::string kind, bodyStart;
  } cases[] = {
      {"error-500-mismatch", File("tampered.txt.sig").string(), "Warning",
       "Signature verification has failed for file:"},
      {"error-501-notary", (dir / "bad-notary.txt.sig").string(), "Warning",
       "Notary certificate verification has failed for file:"},
      {"error-minus200-newer", File("newer.txt.sig").string(), "Warning", "File: \""},
      {"error-minus100-unsigned", File("unsigned.txt").string(), "Warning", "File: \""},
      {"error-minus1-io", (dir / "a folder").string(), "Warning", "Some system I/O error has occurred"},
      {"warning-not-yet-valid", File("notyet.txt.sig").string(), "Warning", "File \""},
      {"attention-signer", File("signer.txt.sig").string(), "Attention", "File \""},
      {"attention-notarized", File("notarized.txt.sig").string(), "Attention", "File \""},
      {"attention-self-extracting", File("setup.exe.sig").string(), "Attention", "File \""},
  };
  // The toolkit reads its theme once, when it starts: the dark theme's
  // screenshots ("-dark") come from this case again in a child process.
  const bool dark = std::getenv("QLX_REPORTS_DARK") != nullptr;
  const std::string suffix = dark ? "-dark" : "";
  ASSERT_TRUE(RunQlver({}, [&] {
    const ViewState opening = WaitForKind("Plain", "\r\n\r\n");
    EXPECT_EQ(opening.title, "Quillseal(tm) Verifier 1.2");
    EXPECT_EQ(opening.ButtonNames(), std::vector<std::string>{"CheckFileButton"});
    EXPECT_EQ(opening.flags, "canCheck,canList");
    Screenshot("opening" + suffix);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.screenshot);
      Post([path = c.file] { TheApp().view()->RequestCheck(path); });
      const ViewState s = WaitView([&](const ViewState& v) {
        return v.title == Title(c.file) && !v.busy && v.kind == c.kind && v.body.rfind(c.bodyStart, 0) == 0;
      });
      EXPECT_EQ(s.title, Title(c.file));
      Screenshot(c.screenshot + suffix);
    }
  }));
  if (!dark) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    testing::RunOptions options;
    options.env = {{"GTK_THEME", "Adwaita:dark"}, {"QLX_REPORTS_DARK", "1"}};
    const testing::ProgramRun run = testing::RunProgram(
        {fs::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
        options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  }
}

TEST_F(QlverWindow, CheckSignatureDialogChecksTheChosenFile) {
  const fs::path file = File("notyet.txt.sig");
  ASSERT_TRUE(RunQlver({}, [&] {
    ViewState s = WaitForKind("Plain", "\r\n\r\n");
    // A cancelled chooser changes nothing; a chosen file is checked.
    AnswerChooser(std::nullopt);
    Command(kCmdCheckSignature);
    EXPECT_TRUE(WaitUntil([&] { return ChoosersAsked().size() == 1; }));
    EXPECT_EQ(View().kind, "Plain");
    AnswerChooser(platform::FileChooserAnswer{file.string(), false});
    ClickButton(s, "CheckFileButton");
    s = WaitForKind("Warning", "File \"" + file.string() + "\"\r\nis signed by a digital signature that has not yet");
    EXPECT_EQ(s.title, Title(file.string()));
    const std::vector<platform::FileChooserRequest> asked = ChoosersAsked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Open the File You Want to Check...");
    EXPECT_EQ(asked[0].kind, platform::ChooserKind::Open);
    EXPECT_TRUE(asked[0].mustExist);
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_EQ(Setting("DefInputDir"), file.parent_path().string() + "/");
}

TEST_F(QlverWindow, AnsweringNoToTheAutoCheckQuestionEndsWithoutAWindow) {
  testing::WriteFileBytes(autoCheckDir() / "waiting.txt", "a file to be checked");
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Auto-Check Folder Not Empty", MbAnswer::No);
  EXPECT_FALSE(RunQlver({}, [] { ADD_FAILURE() << "the window came"; }));
  EXPECT_EQ(boxes.Pending(), 0u);
  EXPECT_TRUE(fs::exists(autoCheckDir() / "waiting.txt"));
  EXPECT_NE(Setting("HomeDir"), "<unset>");
  EXPECT_EQ(Setting("DefInputDir"), "<unset>");
}

}  // namespace
}  // namespace qlx
