// One verifier per user and display, the window's placement, signals and
// the start and end of the program. The running verifier is the window of
// the test process; the others are the shipped qlver, started as a person
// starts it: a second "qlver FILE" hands FILE to the running window and
// ends with 0; a killed verifier leaves nothing in the way of the next one;
// a save of the window never undoes another verifier's change of the shared
// Trusted List; the main window's first size fits the longest report and
// its place, size and bars come back from the settings; an interrupt or the
// end of the session removes the temporary files; a Windows program's
// failed run is told.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "platform/testing/scripted_messagebox.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/testing/qlver_window.h"
#include "verifier/main_frame_model.h"
#include "verifier/window_placement.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MbAnswer;
using testing::ViewState;

// A signed file whose check takes a while (2 GiB of zeros, a hole on disk).
std::string LongFile(const fs::path& dir) {
  const fs::path file = dir / "long-check.bin";
  testing::SignedFileParts parts;
  parts.typeLetter = 'A';
  parts.name = "long-check.bin";
  return testing::WriteZeroPrefixedSignedFile(file.string(), std::int64_t{1} << 31, parts) > 0 ? file.string() : "";
}

// A signed file of the test signer, valid until `validTo` (each period is a
// signature ID of its own).
std::string MadeSignedFile(const fs::path& file, std::int32_t validTo = 2082672000) {
  testing::SignedFileParts parts;
  parts.validTo = validTo;
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return fs::weakly_canonical(file).string();
}

std::string FileLine(const std::string& path) { return "File \"" + path + "\""; }
// The checking report: Abort is its one command.
bool Checking(const ViewState& s) { return s.flags.find("canAbort") != std::string::npos; }
std::string Title(const std::string& path) { return "Quillseal(tm) Verifier 1.2 [" + path + "]"; }

class QlverInstance : public testing::QlverWindowTest {
 protected:
  void SetUp() override {
    QlverWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The user's runtime folder of this test alone: the verifiers of one
    // test see each other's instance channel and no other test's.
    runtime_ = dir() / "runtime";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }

  // Starts the shipped qlver with `args` in this test's settings.
  void StartQlver(testing::ChildProcess& p, const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> argv{testing::BuiltProgram("qlver")};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(p.Start(argv, x_->Environment(), "", (dir() / (name + ".err")).string()));
  }
  std::string Stderr(const std::string& name) {
    const fs::path f = dir() / (name + ".err");
    return fs::exists(f) ? testing::ReadFileBytes(f) : "";
  }
  // Waits until the main window of process `pid` has the title `title`.
  bool WaitTitle(pid_t pid, const std::string& title, Millis limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
      const std::string w = x_->WaitForWindow("^Quillseal.tm. Verifier 1[.]2", 1s, pid);
      if (!w.empty() && x_->WindowName(w) == title) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  fs::path runtime_;
};

TEST_F(QlverInstance, ASecondQlverHandsItsFileToTheRunningOneAndEnds) {
  const std::string a = MadeSignedFile(dir() / "first.txt.sig");
  const std::string b = MadeSignedFile(dir() / "second file.txt.sig");
  const std::string longFile = LongFile(dir());
  ASSERT_FALSE(longFile.empty());
  ASSERT_TRUE(RunQlver({a}, [&] {
    WaitForKind("Attention", FileLine(a));
    // A second "qlver FILE": no window of its own, exit status 0, and the
    // running one shows FILE's report.
    {
      testing::ChildProcess second;
      StartQlver(second, {b}, "second");
      EXPECT_EQ(second.Wait(30s), 0) << Stderr("second");
      WaitForKind("Attention", FileLine(b));
    }
    // Without a file it only brings the running window to the front.
    {
      testing::ChildProcess third;
      StartQlver(third, {}, "third");
      EXPECT_EQ(third.Wait(30s), 0) << Stderr("third");
      EXPECT_EQ(View().title, Title(b));
    }
    // A file handed over during a check waits until that check has shown
    // its report: no check starts inside another.
    {
      testing::ChildProcess fourth, fifth;
      StartQlver(fourth, {longFile}, "fourth");
      EXPECT_EQ(fourth.Wait(30s), 0) << Stderr("fourth");
      WaitView(Checking);
      StartQlver(fifth, {a}, "fifth");
      EXPECT_EQ(fifth.Wait(30s), 0) << Stderr("fifth");
      const ViewState during = View();
      EXPECT_TRUE(Checking(during) && during.body.find(longFile) != std::string::npos)
          << "the long check ended before the hand-over";
    }
    WaitForKind("Attention", FileLine(a), 120s);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    const std::vector<std::string> lastFour(log.end() - 4, log.end());
    EXPECT_EQ(lastFour,
              (std::vector<std::string>{"Plain Checking data integrity for file:", "Attention " + FileLine(longFile),
                                        "Plain Checking data integrity for file:", "Attention " + FileLine(a)}))
        << ::testing::PrintToString(log);

    // A file handed over while a dialog is open is checked once it has
    // closed (a check would clear what the dialog shows).
    Keys({"alt+h", "a"});
    const std::string about = x_->WaitForWindow("^" + std::string(kAboutTitle) + "$", 20s);
    ASSERT_FALSE(about.empty());
    {
      testing::ChildProcess sixth;
      StartQlver(sixth, {b}, "sixth");
      EXPECT_EQ(sixth.Wait(30s), 0) << Stderr("sixth");
    }
    EXPECT_EQ(View().title, Title(a));
    x_->Keys(about, {"Return"});
    WaitForKind("Attention", FileLine(b));
    EXPECT_EQ(Log().back(), "Attention " + FileLine(b));
  }));
}

TEST_F(QlverInstance, AKilledVerifierLeavesNothingInTheWayOfTheNext) {
  const std::string a = MadeSignedFile(dir() / "first.txt.sig");
  const std::string b = MadeSignedFile(dir() / "second.txt.sig");
  testing::ChildProcess killed;
  StartQlver(killed, {a}, "killed");
  ASSERT_TRUE(WaitTitle(killed.pid(), Title(a))) << Stderr("killed");
  killed.Signal(SIGKILL);
  EXPECT_EQ(killed.Wait(30s), 128 + SIGKILL);
  // The next one is the one verifier again: it shows its file, and a third
  // hands its file to it.
  testing::ChildProcess next, third;
  StartQlver(next, {b}, "next");
  EXPECT_TRUE(WaitTitle(next.pid(), Title(b))) << Stderr("next");
  StartQlver(third, {a}, "third");
  EXPECT_EQ(third.Wait(30s), 0) << Stderr("third");
  EXPECT_TRUE(WaitTitle(next.pid(), Title(a))) << Stderr("next");
  next.Signal(SIGTERM);
  EXPECT_EQ(next.Wait(60s), 0) << Stderr("next");
}

// Two verifiers of one user (on two displays) share the Trusted List: a
// signature deleted by the other verifier stays deleted when the window,
// which loaded the list before, saves its own change.
TEST_F(QlverInstance, ADeletionInTheTrustedListSurvivesAnotherVerifiersSave) {
  const std::string s = MadeSignedFile(dir() / "s.txt.sig");
  const std::string t = MadeSignedFile(dir() / "t.txt.sig", 2050000000);
  const std::string listPath = (profile() / "trust.db").string();
  TrustItem itemS;
  {
    // The list holds S to begin with.
    TrustedList list;
    list.Load(listPath);
    itemS.name = "Signer S";
    itemS.modulus = testing::TestKey::Fixed(0).n;
    itemS.validFrom = 946684800;
    itemS.validTo = 2082672000;
    ASSERT_TRUE(list.Add(itemS) && list.Save());
  }
  ASSERT_TRUE(RunQlver({t}, [&] {
    ViewState attention = WaitForKind("Attention", FileLine(t));
    EXPECT_EQ(attention.trusted, 1);  // it loaded S
    // The other verifier deletes S and saves.
    {
      TrustedList other;
      other.Load(listPath);
      ASSERT_TRUE(other.Remove(itemS));
      ASSERT_TRUE(other.SaveMerging());
    }
    // The window adds T and ends, saving.
    ClickButton(attention, "AddTrustedButton");
    WaitView([](const ViewState& v) { return v.kind == "Trusted"; });
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  TrustedList now;
  const ListLoadResult loaded = now.Load(listPath);
  EXPECT_FALSE(loaded.Failed());
  EXPECT_EQ(now.Count(), 1u);  // T only: S stayed deleted
  EXPECT_FALSE(now.Find(itemS).has_value());
}

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};

Frame FrameOf(wxWindow& w) {
  const wxRect r = w.GetRect();
  return Frame{r.x, r.y, r.width, r.height};
}

TEST_F(QlverInstance, TheWindowFitsTheLongestReportAndItsPlaceIsKept) {
  // A notarized file's Attention report (the notary not trusted), at a path
  // no longer than the one the window's size is made for.
  testing::SignedFileParts parts;
  parts.certLetter = 'C';
  testing::CertificateParts cert;
  cert.subjectKey = testing::TestKey::Fixed(0).n;
  parts.certData = testing::MakeCertificate(cert) + testing::MakeCertificate(cert);
  parts.name = "report.doc";
  const fs::path file = fs::weakly_canonical(dir()) / "notarized.doc.sig";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  ASSERT_LE(file.string().size(), 88u) << "a path longer than the one the first size is made for";
  const int screenWidth = 1024, screenHeight = 768;  // the test server's screen
  Frame f;
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState s = WaitForKind("Attention", FileLine(file.string()));
    EXPECT_NE(s.body.find("(Although 2 notary certificates are attached.)"), std::string::npos) << s.body;
    // Nothing to scroll, and the window centred on the screen.
    Gui([&] {
      ReportWindow* w = TheView().window();
      EXPECT_GE(w->GetClientSize().x, w->GetVirtualSize().x);
      EXPECT_GE(w->GetClientSize().y, w->GetVirtualSize().y);
      f = FrameOf(TheFrame());
      EXPECT_TRUE(TheFrame().GetToolBar() && TheFrame().GetToolBar()->IsShown());
      EXPECT_TRUE(TheFrame().GetStatusBar() && TheFrame().GetStatusBar()->IsShown());
      return 0;
    });
    EXPECT_LE(f.width, screenWidth);
    EXPECT_LE(f.height, screenHeight);
    EXPECT_NEAR(f.x, (screenWidth - f.width) / 2, 1);
    EXPECT_NEAR(f.y, (screenHeight - f.height) / 2, 1);
    Screenshot("placement-notarized");
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  const WindowPlacement kept = ReadWindowPlacement(VerifierProfile(), kSettingsSection);
  ASSERT_TRUE(kept.rect);
  EXPECT_EQ(*kept.rect, (ScreenRect{f.x, f.y, f.width, f.height}));
  EXPECT_TRUE(kept.toolbarShown);
  EXPECT_TRUE(kept.statusBarShown);
}

// A place and size of the user's: so the window opens (back on the screen
// when its place is off every screen), with the bars as they were; the
// status bar hidden from the View menu is kept hidden.
struct PlacementCase {
  const char* name;
  WindowPlacement stored;
  Frame shown;
  bool toolbar;
  WindowPlacement kept;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class QlverPlacement : public QlverInstance, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(QlverPlacement, TheWindowComesBackAsItWasLeft) {
  const PlacementCase& c = GetParam();
  WriteWindowPlacement(VerifierProfile(), kSettingsSection, c.stored);
  ASSERT_TRUE(RunQlver({}, [&] {
    WaitForKind("Plain", "\r\n\r\n");
    const Frame f = Gui([&] { return FrameOf(TheFrame()); });
    EXPECT_EQ(std::vector<int>({f.x, f.y, f.width, f.height}),
              std::vector<int>({c.shown.x, c.shown.y, c.shown.width, c.shown.height}));
    EXPECT_EQ(Gui([&] { return TheFrame().GetToolBar() && TheFrame().GetToolBar()->IsShown(); }), c.toolbar);
    EXPECT_TRUE(Gui([&] { return TheFrame().GetStatusBar() && TheFrame().GetStatusBar()->IsShown(); }));
    Keys({"alt+v", "s"});
    EXPECT_TRUE(WaitUntil([&] { return !TheFrame().GetStatusBar()->IsShown(); }));
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_EQ(ReadWindowPlacement(VerifierProfile(), kSettingsSection), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, QlverPlacement,
    ::testing::Values(
        PlacementCase{"WithoutTheToolbar", WindowPlacement{ScreenRect{30, 40, 700, 500}, false, false, true},
                      Frame{30, 40, 700, 500}, false, WindowPlacement{ScreenRect{30, 40, 700, 500}, false, false, false}},
        PlacementCase{"OffEveryScreen", WindowPlacement{ScreenRect{3000, 40, 700, 500}, false, true, true},
                      Frame{(1024 - 700) / 2, (768 - 500) / 2, 700, 500}, true,
                      WindowPlacement{ScreenRect{(1024 - 700) / 2, (768 - 500) / 2, 700, 500}, false, true, false}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The shipped program on a signal: an interrupt ends it at once, the end of
// the session closes its window as a normal close does; neither leaves a
// temporary file.
TEST_F(QlverInstance, AnInterruptOrTheEndOfTheSessionRemovesTheTemporaryFiles) {
  const std::string file = MadeSignedFile(dir() / "a.txt.sig");
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGINT, 128 + SIGINT}, {SIGTERM, 0}, {SIGHUP, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    testing::ChildProcess q;
    StartQlver(q, {file}, "signal");
    ASSERT_TRUE(WaitTitle(q.pid(), Title(file))) << Stderr("signal");
    // The check's temporary files are there while the window shows its report.
    ASSERT_FALSE(fs::is_empty(profile() / "temp"));
    q.Signal(c.signal);
    EXPECT_EQ(q.Wait(60s), c.exitCode) << Stderr("signal");
    EXPECT_TRUE(fs::is_empty(profile() / "temp")) << "temporary files left behind";
  }
}

TEST_F(QlverInstance, RunningAWindowsProgramTellsWhyItCannotStart) {
  testing::SignedFileParts parts;
  parts.name = "setup.exe";
  parts.original = std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16);
  const fs::path file = fs::weakly_canonical(dir()) / "setup.exe";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Error Running Program", MbAnswer::Ok);
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState s = WaitForKind("Attention", FileLine(file.string()));
    ClickButton(s, "OpenOrRunButton");
    ASSERT_TRUE(WaitUntil([&] { return boxes.Shown().size() == 1; }));
    const platform::MessageBoxRequest box = Gui([&] { return boxes.Shown()[0]; });
    EXPECT_EQ(box.text.rfind("The program cannot be started:\n" + file.string() +
                                 "\n\nIt is not a program this system can run: a Windows program runs only on Windows.",
                             0),
              0u)
        << box.text;
    EXPECT_EQ(box.buttons, platform::MbButtons::Ok);
    EXPECT_EQ(box.icon, platform::MbIcon::Error);
    EXPECT_TRUE(Gui([] { return TheApp().mainFrame() != nullptr; }));
  }));
  EXPECT_EQ(boxes.Pending(), 0u);
}

}  // namespace
}  // namespace qlx
