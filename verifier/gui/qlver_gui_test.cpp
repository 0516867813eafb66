// The real qlver under Xvfb, driven with real input (xdotool): its reports
// for files from the command line, a drop and the recent-file list, a click
// on a drawn button, closing and ending the session during a long check,
// and a screenshot of every report kind, in the light theme and a dark one,
// in <build>/screenshots/ for a person to look at. The test copy of qlver
// tells the tests what it shows through its state file (testing/state_file.h,
// verifier/gui/testing/state_writer.cpp).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/registry.h"
#include "testing/qlver_driver.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::XSession;

using testing::Qlver;
using State = testing::QlverState;

class QlverWindow : public testing::WindowTest {
 protected:
  fs::path Reference(const std::string& name) {
    const auto dir = testing::ReferenceDir();
    if (!dir) return {};
    return fs::weakly_canonical(*dir / name);
  }
};

#define NEED_REFERENCE(path)                                                              \
  do {                                                                                   \
    if ((path).empty()) GTEST_SKIP() << "reference folder absent (QLX_REFERENCE_DIR)";   \
  } while (0)

// A signed file of about `mib` MiB whose check takes a while: zeros (a hole
// on disk) and a short text, in binary mode. Made once per test process.
std::string LongFile() {
  static std::string path;
  if (path.empty()) {
    const fs::path file = testing::FreshDir("long") / "long-check.bin";
    testing::SignedFileParts parts;
    parts.typeLetter = 'A';
    parts.name = "long-check.bin";
    parts.original = "the end of a long file\r\n";
    if (testing::WriteZeroPrefixedSignedFile(file.string(), std::int64_t{1} << 30, parts) > 0) path = file.string();
  }
  return path;
}

std::string Title(const std::string& path) { return "Quillseal(tm) Verifier 1.2 [" + path + "]"; }

TEST_F(QlverWindow, StartedWithAFileShowsItsReportAndTitle) {
  const fs::path file = Reference("report.txt.sig");
  NEED_REFERENCE(file);
  Qlver q(*x_, testing::FreshDir("started"));
  q.Start({file.string()});
  const State s = q.WaitForKind("Attention", "File \"" + file.string() + "\"\r\nis signed by a VALID");
  EXPECT_EQ(s.Get("title"), Title(file.string()));
  EXPECT_EQ(x_->WindowName(q.Window()), Title(file.string()));
  EXPECT_EQ(s.Recent(), std::vector<std::string>{file.string()});
  EXPECT_EQ(s.ButtonNames(), (std::vector<std::string>{"LookUpButton", "AddTrustedButton", "OpenOrRunButton",
                                                       "RecoverButton", "CheckFileButton"}));
  q.Screenshot("attention");

  // The traffic light opens the help at the page about the banners.
  const int ox = s.OriginX(), oy = s.OriginY();
  x_->Click(ox + 25, oy + 30);
  const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - Reading a report", 15s);
  EXPECT_FALSE(help.empty()) << "no help window; stderr:\n" << q.Stderr();
  if (!help.empty()) x_->Screenshot(help, testing::BuildDir() / "screenshots" / "help-banner.png");

  q.Signal(SIGTERM);  // the end of the session, while idle: a normal close
  EXPECT_EQ(q.WaitExit(), 0);
  EXPECT_TRUE(fs::is_empty(q.profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverWindow, HelpKeysOpenTheirPages) {
  Qlver q(*x_, testing::FreshDir("helpkeys"));
  q.Start({});
  const State s = q.WaitForKind("Plain", "\r\n\r\n");
  // Shift+F1, then a click on the eighth tool (Delete): that command's page.
  const int ox = s.OriginX(), oy = s.OriginY();
  x_->Keys(q.Window(), {"shift+F1"});
  x_->Click(ox + 400, oy - 27);
  EXPECT_FALSE(x_->WaitForWindow("^Quillseal Verifier Help - The Trusted List$", 15s).empty()) << q.Stderr();
  // F1 in the main window: the page of the window and its report.
  x_->Keys(q.Window(), {"F1"});
  EXPECT_FALSE(x_->WaitForWindow("^Quillseal Verifier Help - Reading a report$", 15s).empty()) << q.Stderr();
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

TEST_F(QlverWindow, ADropAndARecentFileCheckAgain) {
  const fs::path first = Reference("report.txt.sig"), dropped = Reference("expired.txt.sig"),
                 notChecked = Reference("notyet.txt.sig");
  NEED_REFERENCE(first);
  Qlver q(*x_, testing::FreshDir("drop"));
  q.Start({first.string()});
  State s = q.WaitForKind("Attention", "File \"" + first.string());

  // A real drag of two files from another program: only the first is checked.
  testing::ChildProcess source;
  const fs::path sourceOut = testing::FreshDir("dragsource") / "out.txt";
  ASSERT_TRUE(source.Start({testing::BuiltProgram("qlx_drag_source"), dropped.string(), notChecked.string()},
                           x_->Environment(), sourceOut.string(), ""));
  ASSERT_FALSE(x_->WaitForWindow("^qlx drag source$", 20s).empty());
  const int ox = s.OriginX(), oy = s.OriginY();
  x_->Drag(900, 700, ox + 300, oy + 200);
  s = q.WaitForKind("Warning", "File \"" + dropped.string() + "\"\r\nis signed by a digital signature that has now EXPIRED.");
  EXPECT_EQ(s.Get("title"), Title(dropped.string()));
  EXPECT_EQ(s.Recent(), (std::vector<std::string>{dropped.string(), first.string()}));
  q.Screenshot("warning-expired");
  EXPECT_EQ(source.Wait(10s), 0);

  // File menu, second recent entry: the first file again, now at the top.
  x_->Keys(q.Window(), {"alt+f", "2"});
  s = q.WaitForKind("Attention", "File \"" + first.string());
  EXPECT_EQ(s.Get("title"), Title(first.string()));
  EXPECT_EQ(s.Recent(), (std::vector<std::string>{first.string(), dropped.string()}));

  // Exit from the menu; the list is kept in the settings.
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  q.WithRegistry([&] {
    const std::string section = "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List";
    EXPECT_EQ(platform::Registry::GetString(platform::RootKey::HKCU, section, "File1"), first.string());
    EXPECT_EQ(platform::Registry::GetString(platform::RootKey::HKCU, section, "File2"), dropped.string());
    EXPECT_EQ(VerifierProfile().GetProfileString(kSettingsSection, "DefInputDir", ""), first.parent_path().string() + "/");
  });
}

TEST_F(QlverWindow, ClickOnAddMakesTheReportTrustedAndTheListIsKept) {
  const fs::path file = Reference("report.txt.sig");
  NEED_REFERENCE(file);
  const fs::path dir = testing::FreshDir("add");
  {
    Qlver q(*x_, dir);
    q.Start({file.string()});
    State s = q.WaitForKind("Attention", "File \"" + file.string());
    EXPECT_EQ(s.Int("trusted"), 0);
    q.ClickButton(s, "AddTrustedButton");
    s = q.WaitForKind("Trusted", "The above file is signed by a TRUSTED digital signature.\r\n");
    EXPECT_EQ(s.Get("headline"), "File \"" + file.string() + "\" can be TRUSTED.");
    EXPECT_EQ(s.Int("trusted"), 1);
    EXPECT_TRUE(s.FindButton("DeleteTrustedButton").has_value());
    EXPECT_FALSE(s.FindButton("AddTrustedButton").has_value());
    q.Screenshot("trusted");
    q.ExitFromMenu();
    EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  }
  // The list was saved with its code: the next start trusts the file at once,
  // without a warning; Delete takes it out again.
  Qlver q(*x_, dir);
  q.Start({file.string()});
  State s = q.WaitForKind("Trusted", "The above file is signed by a TRUSTED");
  EXPECT_EQ(q.Stderr().find("Warning"), std::string::npos) << q.Stderr();
  q.ClickButton(s, "DeleteTrustedButton");
  s = q.WaitForKind("Attention", "File \"" + file.string());
  EXPECT_EQ(s.Int("trusted"), 0);
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

TEST_F(QlverWindow, ClosingDuringALongCheckAndAnsweringYesClosesAfterTheAbortedReport) {
  const std::string file = LongFile();
  ASSERT_FALSE(file.empty());
  Qlver q(*x_, testing::FreshDir("closeyes"));
  q.Start({file}, {{"QLX_MESSAGEBOX_ANSWERS", "Yes"}});
  const State s = q.WaitView([](const State& st) { return st.Get("flags") == "canAbort"; });
  EXPECT_EQ(s.ButtonNames(), std::vector<std::string>{"AbortButton"});
  EXPECT_EQ(s.Get("body"), "Checking data integrity for file:\r\n\"" + file + "\"\r\nPlease wait...");
  q.Screenshot("checking");
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  const std::vector<std::string> log = q.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Plain Operation aborted while checking file:");
  EXPECT_NE(q.Stderr().find("\"Abort Operation?\""), std::string::npos) << q.Stderr();
  EXPECT_NE(q.Stderr().find("answered Yes"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(q.profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverWindow, ClosingDuringALongCheckAndAnsweringNoLetsItFinishAndADropWaitsForIt) {
  const std::string file = LongFile();
  const fs::path dropped = Reference("expired.txt.sig");
  NEED_REFERENCE(dropped);
  ASSERT_FALSE(file.empty());
  Qlver q(*x_, testing::FreshDir("closeno"));
  q.Start({file});  // no scripted answers: the real question comes up
  const State s = q.WaitView([](const State& st) { return st.Get("flags") == "canAbort"; });
  x_->Keys(q.Window(), {"alt+f", "x"});
  const std::string question = x_->WaitForWindow("^Abort Operation[?]$", 15s);
  ASSERT_FALSE(question.empty()) << q.Stderr();
  x_->Screenshot(question, testing::BuildDir() / "screenshots" / "abort-question.png");
  x_->Keys(question, {"Return"});  // No is the default button

  // A file dropped while the check runs is checked after it, never inside it.
  testing::ChildProcess source;
  ASSERT_TRUE(source.Start({testing::BuiltProgram("qlx_drag_source"), dropped.string()},
                           x_->Environment(), "", ""));
  ASSERT_FALSE(x_->WaitForWindow("^qlx drag source$", 20s).empty());
  const int ox = s.OriginX(), oy = s.OriginY();
  x_->Drag(900, 700, ox + 300, oy + 100);
  EXPECT_TRUE(q.running());

  const State last = q.WaitForKind("Warning", "File \"" + dropped.string(), 180s);
  const std::vector<std::string> expected{"Plain ", "Plain Checking data integrity for file:",
                                          "Attention File \"" + file + "\"", "Plain Checking data integrity for file:",
                                          "Warning File \"" + dropped.string() + "\""};
  EXPECT_EQ(q.Log(), expected);
  // The long check's progress bar went up steadily, through every tenth
  // (the second check is too short to pass many).
  const std::vector<int> progress = q.Progress();
  std::vector<int> tenths;
  for (std::size_t i = 0; i < progress.size() && (i == 0 || progress[i] > progress[i - 1]); ++i) {
    tenths.push_back(progress[i] / 10);
  }
  EXPECT_GE(tenths.size(), 9u) << ::testing::PrintToString(progress);
  for (std::size_t i = 1; i < tenths.size(); ++i) EXPECT_EQ(tenths[i], tenths[i - 1] + 1);
  EXPECT_TRUE(q.running());
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

TEST_F(QlverWindow, EndOfTheSessionDuringACheckAbortsItAndThenCloses) {
  const std::string file = LongFile();
  ASSERT_FALSE(file.empty());
  Qlver q(*x_, testing::FreshDir("endsession"));
  q.Start({file});
  q.WaitView([](const State& st) { return st.Get("flags") == "canAbort"; });
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  const std::vector<std::string> log = q.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Plain Operation aborted while checking file:");
  EXPECT_TRUE(fs::is_empty(q.profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverWindow, AbortButtonDuringACheckShowsTheAbortedReport) {
  const std::string file = LongFile();
  ASSERT_FALSE(file.empty());
  Qlver q(*x_, testing::FreshDir("abort"));
  q.Start({file}, {{"QLX_MESSAGEBOX_ANSWERS", "Yes"}});
  const State s = q.WaitView([](const State& st) { return st.Get("flags") == "canAbort"; });
  q.ClickButton(s, "AbortButton");
  const State aborted = q.WaitForKind("Plain", "Operation aborted while checking file:\r\n\"" + file + "\"\r\n");
  EXPECT_EQ(aborted.ButtonNames(), std::vector<std::string>{"CheckFileButton"});
  EXPECT_EQ(aborted.Get("flags"), "canCheck,canList");
  q.Screenshot("error-600-aborted");
  EXPECT_TRUE(q.running());
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

// Screenshots of the other reports, each checked for its kind and its first
// line: the opening report, the error reports and the other outcomes.
TEST_F(QlverWindow, EachReportKind) {
  auto reference = testing::ReferenceDir();
  if (!reference) GTEST_SKIP() << "reference folder absent (QLX_REFERENCE_DIR)";
  reference = fs::weakly_canonical(*reference);
  const fs::path made = testing::FreshDir("made");
  // A notary certificate for another key: the notary check fails (501).
  testing::SignedFileParts parts;
  parts.certLetter = 'C';
  testing::CertificateParts cert;
  cert.subjectKey = testing::TestKey::Fixed(2).n;
  parts.certData = testing::MakeCertificate(cert);
  testing::WriteFileBytes(made / "bad-notary.txt.sig", testing::MakeSignedFile(parts).bytes);
  fs::create_directories(made / "a folder");

  struct Case {
    std::string screenshot;
    std::string file;  // "" for none
    std::string kind, bodyStart;
  } cases[] = {
      {"opening", "", "Plain", "\r\n\r\n"},
      {"error-500-mismatch", (*reference / "tampered.txt.sig").string(), "Warning",
       "Signature verification has failed for file:"},
      {"error-501-notary", (made / "bad-notary.txt.sig").string(), "Warning",
       "Notary certificate verification has failed for file:"},
      {"error-minus200-newer", (*reference / "newer.txt.sig").string(), "Warning", "File: \""},
      {"error-minus100-unsigned", (*reference / "unsigned.txt").string(), "Warning", "File: \""},
      {"error-minus1-io", (made / "a folder").string(), "Warning", "Some system I/O error has occurred"},
      {"warning-not-yet-valid", (*reference / "notyet.txt.sig").string(), "Warning", "File \""},
      {"attention-signer", (*reference / "signer-info.txt.sig").string(), "Attention", "File \""},
      {"attention-notarized", (*reference / "notarized.doc.sig").string(), "Attention", "File \""},
      {"attention-self-extracting", (*reference / "setup.exe.sig").string(), "Attention", "File \""},
  };
  // Each in the light theme and in a dark one ("-dark" screenshots).
  for (const bool dark : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = c.screenshot + (dark ? "-dark" : "");
      SCOPED_TRACE(name);
      Qlver q(*x_, testing::FreshDir(name));
      q.Start(c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file},
              dark ? std::map<std::string, std::string>{{"GTK_THEME", "Adwaita:dark"}}
                   : std::map<std::string, std::string>{});
      const State s = q.WaitForKind(c.kind, c.bodyStart);
      EXPECT_EQ(s.Get("title"), c.file.empty() ? "Quillseal(tm) Verifier 1.2" : Title(c.file));
      if (c.file.empty()) {
        EXPECT_EQ(s.ButtonNames(), std::vector<std::string>{"CheckFileButton"});
        EXPECT_EQ(s.Get("flags"), "canCheck,canList");
      }
      q.Screenshot(name);
      q.Signal(SIGTERM);
      EXPECT_EQ(q.WaitExit(), 0);
    }
  }
}

TEST_F(QlverWindow, CheckSignatureDialogChecksTheChosenFile) {
  const fs::path file = Reference("notyet.txt.sig");
  NEED_REFERENCE(file);
  Qlver q(*x_, testing::FreshDir("dialog"));
  q.Start({});
  State s = q.WaitForKind("Plain", "\r\n\r\n");
  q.ClickButton(s, "CheckFileButton");
  const std::string dialog = x_->WaitForWindow("^Open the File You Want to Check[.][.][.]$", 20s);
  ASSERT_FALSE(dialog.empty()) << q.Stderr();
  x_->Keys(dialog, {"ctrl+l"});
  x_->Xdotool({"type", "--delay", "10", file.string()});
  x_->Keys(dialog, {"Return"});
  s = q.WaitForKind("Warning", "File \"" + file.string() + "\"\r\nis signed by a digital signature that has not yet");
  EXPECT_EQ(s.Get("title"), Title(file.string()));
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0);
  q.WithRegistry([&] {
    EXPECT_EQ(VerifierProfile().GetProfileString(kSettingsSection, "DefInputDir", ""), file.parent_path().string() + "/");
  });
}

TEST_F(QlverWindow, AnsweringNoToTheAutoCheckQuestionEndsWithoutAWindow) {
  const fs::path dir = testing::FreshDir("autochk");
  Qlver q(*x_, dir);
  testing::WriteFileBytes(dir / "test" / "autochk" / "waiting.txt", "a file to be checked");
  q.Start({}, {{"QLX_MESSAGEBOX_ANSWERS", "No"}});
  EXPECT_NE(q.WaitExit(), 0);
  EXPECT_NE(q.Stderr().find("\"Auto-Check Folder Not Empty\""), std::string::npos) << q.Stderr();
  EXPECT_TRUE(fs::exists(dir / "test" / "autochk" / "waiting.txt"));
  q.WithRegistry([&] {
    EXPECT_NE(VerifierProfile().GetProfileString(kSettingsSection, "HomeDir", ""), "");
    EXPECT_EQ(VerifierProfile().GetProfileString(kSettingsSection, "DefInputDir", "unset"), "unset");
  });
}

}  // namespace
}  // namespace qlx
