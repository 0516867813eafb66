// One verifier per user and display, under Xvfb with the real program: a
// second "qlver FILE" hands FILE to the running window and ends with 0; two
// verifiers that share a Trusted List (two displays) never undo each other's
// change; the main window's first size fits the longest report and its
// place, size and bars come back from the settings; an interrupt removes the
// temporary files; a Windows program's failed run is told.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "testing/qlver_driver.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"
#include "verifier/main_frame_model.h"
#include "verifier/window_placement.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Qlver;
using testing::XSession;
using State = testing::QlverState;

class QlverInstance : public testing::WindowTest {};

// A signed file whose check takes a while (2 GiB of zeros, a hole on disk).
std::string LongFile(const fs::path& dir) {
  const fs::path file = dir / "long-check.bin";
  testing::SignedFileParts parts;
  parts.typeLetter = 'A';
  parts.name = "long-check.bin";
  return testing::WriteZeroPrefixedSignedFile(file.string(), std::int64_t{1} << 31, parts) > 0 ? file.string() : "";
}

// A folder that plays the user's runtime folder, so that the runs of one
// test see each other's instance channel and no other test's.
std::map<std::string, std::string> RuntimeOf(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  return {{"XDG_RUNTIME_DIR", folder.string()}};
}

// A signed file of the test signer, valid until `validTo` (each period is a
// signature ID of its own).
std::string MadeSignedFile(const fs::path& file, std::int32_t validTo = 2082672000) {
  testing::SignedFileParts parts;
  parts.validTo = validTo;
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return file.string();
}

std::string FileLine(const std::string& path) { return "File \"" + path + "\""; }

TEST_F(QlverInstance, ASecondQlverHandsItsFileToTheRunningOneAndEnds) {
  const fs::path dir = testing::FreshDir("instance");
  const auto env = RuntimeOf(dir / "runtime");
  const std::string a = MadeSignedFile(dir / "first.txt.sig");
  const std::string b = MadeSignedFile(dir / "second file.txt.sig");
  Qlver running(*x_, dir / "running");
  running.Start({a}, env);
  running.WaitForKind("Attention", FileLine(a));

  // A second "qlver FILE": no window of its own, exit status 0, and the
  // running one shows FILE's report.
  Qlver second(*x_, dir / "second");
  second.Start({b}, env);
  EXPECT_EQ(second.WaitExit(30s), 0) << second.Stderr();
  EXPECT_FALSE(fs::exists(second.state()));
  running.WaitForKind("Attention", FileLine(b));

  // Without a file it only brings the running window to the front.
  Qlver third(*x_, dir / "third");
  third.Start({}, env);
  EXPECT_EQ(third.WaitExit(30s), 0) << third.Stderr();
  EXPECT_FALSE(fs::exists(third.state()));

  // A file handed over during a check waits until that check has shown its
  // report: no check starts inside another. (The long check starts within a
  // fifth of a second of the hand-over and lasts longer than the start of
  // the next verifier.)
  const std::string longFile = LongFile(dir);
  ASSERT_FALSE(longFile.empty());
  Qlver fourth(*x_, dir / "fourth");
  fourth.Start({longFile}, env);
  EXPECT_EQ(fourth.WaitExit(30s), 0) << fourth.Stderr();
  Qlver fifth(*x_, dir / "fifth");
  fifth.Start({a}, env);
  EXPECT_EQ(fifth.WaitExit(30s), 0) << fifth.Stderr();
  running.WaitForKind("Attention", FileLine(a), 120s);
  const std::vector<std::string> log = running.Log();
  ASSERT_GE(log.size(), 4u);
  const std::vector<std::string> lastFour(log.end() - 4, log.end());
  EXPECT_EQ(lastFour, (std::vector<std::string>{"Plain Checking data integrity for file:",
                                                "Attention " + FileLine(longFile),
                                                "Plain Checking data integrity for file:", "Attention " + FileLine(a)}))
      << ::testing::PrintToString(log);

  // A file handed over while a dialog is open is checked once it has closed
  // (a check would clear what the dialog shows).
  running.Keys({"alt+h", "a"});
  const std::string about = x_->WaitForWindow("^" + std::string(kAboutTitle) + "$", 20s);
  ASSERT_FALSE(about.empty()) << running.Stderr();
  Qlver sixth(*x_, dir / "sixth");
  sixth.Start({b}, env);
  EXPECT_EQ(sixth.WaitExit(30s), 0) << sixth.Stderr();
  x_->Keys(about, {"Return"});
  running.WaitForKind("Attention", FileLine(b));
  EXPECT_EQ(running.Log().back(), "Attention " + FileLine(b));

  // A verifier that was killed leaves nothing in the way of the next one.
  running.Signal(SIGKILL);
  EXPECT_EQ(running.WaitExit(), 128 + SIGKILL);
  Qlver next(*x_, dir / "next");
  next.Start({b}, env);
  next.WaitForKind("Attention", FileLine(b));
  next.Signal(SIGTERM);
  EXPECT_EQ(next.WaitExit(), 0);
}

// Another display of the same user: a run in `dir` whose registry (a link)
// and profile folder are `owner`'s.
std::unique_ptr<Qlver> SameUser(XSession& x, const Qlver& owner, const fs::path& dir) {
  fs::create_directories(dir);
  fs::create_directory_symlink(owner.dir() / "registry", dir / "registry");
  auto q = std::make_unique<Qlver>(x, dir);
  q->SetSetting("UserProfDir", owner.profile().string() + "/");
  q->SetSetting("TestDir", (owner.dir() / "test").string() + "/");
  return q;
}

// Two verifiers of one user on two displays (here: two runtime folders)
// share the Trusted List: a signature deleted in one stays deleted when the
// other, which loaded the list before, saves its own change.
TEST_F(QlverInstance, ADeletionInTheTrustedListSurvivesAnotherVerifiersSave) {
  const fs::path dir = testing::FreshDir("trustmerge");
  const std::string s = MadeSignedFile(dir / "s.txt.sig");
  const std::string t = MadeSignedFile(dir / "t.txt.sig", 2050000000);
  // The list holds S to begin with.
  Qlver first(*x_, dir / "first");
  first.Start({s}, RuntimeOf(dir / "run0"));
  const State st = first.WaitForKind("Attention", FileLine(s));
  first.ClickButton(st, "AddTrustedButton");
  first.WaitView([](const State& x) { return x.Get("kind") == "Trusted"; });
  first.Signal(SIGTERM);
  ASSERT_EQ(first.WaitExit(), 0);

  const std::unique_ptr<Qlver> one = SameUser(*x_, first, dir / "one"), other = SameUser(*x_, first, dir / "other");
  one->Start({s}, RuntimeOf(dir / "run1"));
  const State trusted = one->WaitView([](const State& x) { return x.Get("kind") == "Trusted"; });
  EXPECT_EQ(trusted.Int("trusted"), 1);
  other->Start({t}, RuntimeOf(dir / "run2"));
  const State attention = other->WaitForKind("Attention", FileLine(t));
  EXPECT_EQ(attention.Int("trusted"), 1);  // it loaded S too

  // The other adds T (it lies on top: the later window).
  other->ClickButton(attention, "AddTrustedButton");
  other->WaitView([](const State& x) { return x.Get("kind") == "Trusted"; });
  // The first deletes S and ends, saving.
  x_->Xdotool({"windowraise", x_->WaitForWindow("^Quillseal.tm. Verifier 1[.]2", 20s, one->pid())});
  one->ClickButton(trusted, "DeleteTrustedButton");
  one->WaitView([](const State& x) { return x.Get("kind") == "Attention" && x.Int("trusted") == 0; });
  one->Signal(SIGTERM);
  ASSERT_EQ(one->WaitExit(), 0);
  // The other, whose list still had S, ends and saves T.
  other->Signal(SIGTERM);
  ASSERT_EQ(other->WaitExit(), 0);

  first.Start({s}, RuntimeOf(dir / "run3"));
  const State now = first.WaitForKind("Attention", FileLine(s));
  EXPECT_EQ(now.Int("trusted"), 1);  // T only: S stayed deleted
  EXPECT_EQ(first.Stderr().find("message box"), std::string::npos) << first.Stderr();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitExit(), 0);
}

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};
Frame FrameOf(const State& s) {
  Frame f;
  std::sscanf(s.Raw("frame").c_str(), "%d,%d,%d,%d", &f.x, &f.y, &f.width,
              &f.height);
  return f;
}
std::pair<int, int> PairOf(const State& s, const std::string& key) {
  int a = -1, b = -1;
  std::sscanf(s.Raw(key).c_str(), "%d,%d", &a, &b);
  return {a, b};
}

TEST_F(QlverInstance, TheWindowFitsTheLongestReportAndComesBackAsItWasLeft) {
  const fs::path dir = testing::FreshDir("placement");
  // A notarized file's Attention report (the notary not trusted), at a path
  // no longer than the one the window's size is made for.
  testing::SignedFileParts parts;
  parts.certLetter = 'C';
  testing::CertificateParts cert;
  cert.subjectKey = testing::TestKey::Fixed(0).n;
  parts.certData = testing::MakeCertificate(cert) + testing::MakeCertificate(cert);
  parts.name = "report.doc";
  const fs::path file = dir / "notarized.doc.sig";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  ASSERT_LE(file.string().size(), 88u) << "a path longer than the one the first size is made for";
  const int screenWidth = 1024, screenHeight = 768;  // the test server's screen

  Qlver q(*x_, dir);
  q.Start({file.string()});
  State s = q.WaitForKind("Attention", FileLine(file.string()));
  EXPECT_EQ(s.Get("body").find("(Although 2 notary certificates are attached.)") != std::string::npos, true)
      << s.Get("body");
  // Nothing to scroll, and the window centred on the screen.
  const auto client = PairOf(s, "client"), virt = PairOf(s, "virtual");
  EXPECT_GE(client.first, virt.first);
  EXPECT_GE(client.second, virt.second);
  Frame f = FrameOf(s);
  EXPECT_LE(f.width, screenWidth);
  EXPECT_LE(f.height, screenHeight);
  EXPECT_NEAR(f.x, (screenWidth - f.width) / 2, 1);
  EXPECT_NEAR(f.y, (screenHeight - f.height) / 2, 1);
  EXPECT_EQ(s.Get("toolbar"), "1");
  EXPECT_EQ(s.Get("statusBar"), "1");
  q.Screenshot("placement-notarized");
  q.ExitFromMenu();
  ASSERT_EQ(q.WaitExit(), 0);
  q.WithRegistry([&] {
    const WindowPlacement kept = ReadWindowPlacement(VerifierProfile(), kSettingsSection);
    ASSERT_TRUE(kept.rect);
    EXPECT_EQ(*kept.rect, (ScreenRect{f.x, f.y, f.width, f.height}));
    EXPECT_TRUE(kept.toolbarShown);
    EXPECT_TRUE(kept.statusBarShown);
  });

  // A place and size of the user's, without the toolbar: so it opens; the
  // status bar hidden from the View menu is hidden at the next start too.
  q.WithRegistry([&] {
    WriteWindowPlacement(VerifierProfile(), kSettingsSection,
                         WindowPlacement{ScreenRect{30, 40, 700, 500}, false, false, true});
  });
  q.Start({});
  s = q.WaitForKind("Plain", "\r\n\r\n");
  f = FrameOf(s);
  EXPECT_EQ(std::vector<int>({f.x, f.y, f.width, f.height}), std::vector<int>({30, 40, 700, 500}));
  EXPECT_EQ(s.Get("toolbar"), "0");
  EXPECT_EQ(s.Get("statusBar"), "1");
  q.Keys({"alt+v", "s"});
  q.ExitFromMenu();
  ASSERT_EQ(q.WaitExit(), 0);
  q.WithRegistry([&] {
    EXPECT_EQ(ReadWindowPlacement(VerifierProfile(), kSettingsSection),
              (WindowPlacement{ScreenRect{30, 40, 700, 500}, false, false, false}));
  });

  // A place off every screen (a screen that is gone): centred instead.
  q.WithRegistry([&] {
    WriteWindowPlacement(VerifierProfile(), kSettingsSection,
                         WindowPlacement{ScreenRect{3000, 40, 700, 500}, false, true, true});
  });
  q.Start({});
  s = q.WaitForKind("Plain", "\r\n\r\n");
  f = FrameOf(s);
  EXPECT_EQ(std::vector<int>({f.x, f.y, f.width, f.height}),
            std::vector<int>({(screenWidth - 700) / 2, (screenHeight - 500) / 2, 700, 500}));
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

TEST_F(QlverInstance, AnInterruptRemovesTheTemporaryFiles) {
  const fs::path dir = testing::FreshDir("interrupt");
  const std::string file = MadeSignedFile(dir / "a.txt.sig");
  Qlver q(*x_, dir);
  q.Start({file});
  q.WaitForKind("Attention", FileLine(file));
  ASSERT_FALSE(fs::is_empty(q.profile() / "temp"));
  q.Signal(SIGINT);
  EXPECT_EQ(q.WaitExit(), 128 + SIGINT);
  EXPECT_TRUE(fs::is_empty(q.profile() / "temp")) << "temporary files left behind";
}

TEST_F(QlverInstance, RunningAWindowsProgramTellsWhyItCannotStart) {
  const fs::path dir = testing::FreshDir("runexe");
  testing::SignedFileParts parts;
  parts.name = "setup.exe";
  parts.original = std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16);
  const fs::path file = dir / "setup.exe";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  Qlver q(*x_, dir);
  q.Start({file.string()}, {{"QLX_MESSAGEBOX_ANSWERS", "OK"}});
  const State s = q.WaitForKind("Attention", FileLine(file.string()));
  q.ClickButton(s, "OpenOrRunButton");
  EXPECT_TRUE(testing::Eventually([&] { return q.Stderr().find("--- answered") != std::string::npos; }, 30s));
  const std::string err = q.Stderr();
  EXPECT_NE(err.find("--- message box \"Error Running Program\" [OK] default OK, icon error\n"
                     "The program cannot be started:\n" + file.string() +
                     "\n\nIt is not a program this system can run: a Windows program runs only on Windows."),
            std::string::npos)
      << err;
  EXPECT_TRUE(q.running());
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

}  // namespace
}  // namespace qlx
