// The real qlver under Xvfb, driven with real input (xdotool): its reports
// for files from the command line, a drop and the recent-file list, a click
// on a drawn button, closing and ending the session during a long check,
// and a screenshot of every report kind in <build>/screenshots/ for a person
// to look at. The test copy of qlver tells the tests what it shows through
// its state file (testing/state_file.h, verifier/gui/testing/state_writer.cpp).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/state_file.h"
#include "testing/test_world.h"
#include "testing/x_session.h"
#include "verifier/app_folders.h"
#include "verifier/window_placement.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::XSession;

using testing::UnescapeStateText;

struct Button {
  std::string name, caption;
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct State {
  bool read = false;
  std::map<std::string, std::string> values;
  std::vector<Button> buttons;
  std::vector<std::string> recent;

  int Int(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? -1 : std::atoi(it->second.c_str());
  }
  std::string Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? "" : UnescapeStateText(it->second);
  }
  const Button* Find(const std::string& name) const {
    for (const Button& b : buttons) {
      if (b.name == name) return &b;
    }
    return nullptr;
  }
  std::vector<std::string> ButtonNames() const {
    std::vector<std::string> names;
    for (const Button& b : buttons) names.push_back(b.name);
    return names;
  }
  bool Painted() const { return read && Int("painted") == Int("report"); }
};

State ReadState(const fs::path& file) {
  State s;
  const testing::StateFile f = testing::ReadStateFile(file);
  for (const auto& [key, value] : f.values) {
    if (key == "button") {
      const std::vector<std::string> parts = testing::SplitStateFields(value, ',', 6);
      if (parts.size() != 6) continue;
      Button b;
      b.name = parts[0];
      b.left = std::atoi(parts[1].c_str());
      b.top = std::atoi(parts[2].c_str());
      b.right = std::atoi(parts[3].c_str());
      b.bottom = std::atoi(parts[4].c_str());
      b.caption = UnescapeStateText(parts[5]);
      s.buttons.push_back(b);
    } else if (key == "recent") {
      s.recent.push_back(UnescapeStateText(value));
    } else {
      s.values[key] = value;
    }
  }
  s.read = s.values.count("end") || s.values.count("trusted");
  return s;
}

// One run of qlver in its own settings (registry folder, profile folder).
class Qlver {
 public:
  ~Qlver() { EXPECT_EQ(Stderr().find("assertion failed"), std::string::npos) << Stderr(); }

  // `settingsDir` (default: `dir`) holds the registry and the profile
  // folder, so that two runs can share one user's settings and Trusted List.
  Qlver(XSession& x, const fs::path& dir, const fs::path& settingsDir = {}) : x_(x), dir_(dir) {
    fs::create_directories(dir_);
    const fs::path settings = settingsDir.empty() ? dir_ : settingsDir;
    registry_ = settings / "registry";
    profile_ = settings / "profile";
    fs::create_directories(registry_);
    // Never the per-user folder beside the program in the build tree: each
    // run keeps its Trusted List and temporary files in its own folder.
    WithRegistry([&] {
      VerifierProfile().WriteProfileString(kSettingsSection, "UserProfDir", profile_.string() + "/");
      VerifierProfile().WriteProfileString(kSettingsSection, "TestDir", (dir_ / "test").string() + "/");
    });
  }

  // Runs `f` with this run's registry as the test process's own.
  template <class F>
  void WithRegistry(F&& f) const {
    const char* old = std::getenv("QLX_REGISTRY_DIR");
    const std::string saved = old ? old : "";
    setenv("QLX_REGISTRY_DIR", registry_.c_str(), 1);
    f();
    if (old) setenv("QLX_REGISTRY_DIR", saved.c_str(), 1);
    else unsetenv("QLX_REGISTRY_DIR");
  }

  void Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all = env;
    all[testing::kStateFileVariable] = state().string();
    all["QLX_REGISTRY_DIR"] = registry_.string();
    fs::remove(state());
    fs::remove(fs::path(state().string() + ".log"));
    std::vector<std::string> argv{testing::BuiltProgram("qlver_testcopy")};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(process_.Start(argv, x_.Environment(all), "", err().string()));
  }

  fs::path state() const { return dir_ / "state.txt"; }
  fs::path err() const { return dir_ / "qlver.err"; }
  fs::path profile() const { return profile_; }
  std::string Stderr() const { return fs::exists(err()) ? testing::ReadFileBytes(err()) : ""; }

  // The reports shown so far: "<kind> <first body line>", oldest first.
  std::vector<std::string> Log() const { return testing::ReadReportLog(state()); }

  // The progress bar's positions as each new tenth was reached.
  std::vector<int> Progress() const { return testing::ReadProgressLog(state()); }

  // Waits until the state satisfies `ok` (and the report is painted).
  template <class F>
  State WaitFor(F&& ok, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    State s;
    do {
      s = ReadState(state());
      if (s.Painted() && ok(s)) return s;
      if (!process_.running()) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << "qlver did not reach the state; last report " << s.Get("kind") << ": " << s.Get("body")
                  << "\nstderr:\n"
                  << Stderr();
    return s;
  }
  State WaitForKind(const std::string& kind, const std::string& bodyStart, std::chrono::milliseconds limit = 30s) {
    return WaitFor([&](const State& s) { return s.Get("kind") == kind && s.Get("body").rfind(bodyStart, 0) == 0; },
                   limit);
  }

  std::string Window() {
    if (window_.empty()) window_ = x_.WaitForWindow("^Quillseal.tm. Verifier 1[.]2", 20s, process_.pid());
    return window_;
  }

  // A click in the middle of a drawn button's hit rectangle.
  void ClickButton(const State& s, const std::string& name) {
    const Button* b = s.Find(name);
    ASSERT_NE(b, nullptr) << name;
    int ox = 0, oy = 0;
    std::sscanf(s.values.at("origin").c_str(), "%d,%d", &ox, &oy);
    x_.Click(ox + (b->left + b->right) / 2, oy + (b->top + b->bottom) / 2);
  }

  void Screenshot(const std::string& name) {
    const fs::path file = testing::BuildDir() / "screenshots" / (name + ".png");
    fs::remove(file);
    EXPECT_TRUE(x_.Screenshot(Window(), file)) << "no screenshot " << file;
  }

  void ExitFromMenu() { x_.Keys(Window(), {"alt+f", "x"}); }
  int WaitExit(std::chrono::milliseconds limit = 60s) { return process_.Wait(limit); }
  void Signal(int s) { process_.Signal(s); }
  // Waits until standard error holds `text`; what it holds then.
  std::string WaitForStderr(const std::string& text, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Stderr().find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(50ms);
    return Stderr();
  }
  bool running() { return process_.running(); }

 private:
  XSession& x_;
  fs::path dir_, registry_, profile_;
  testing::ChildProcess process_;
  std::string window_;
};

class QlverWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    x_ = XSession::Get(&why);
    if (!x_) GTEST_SKIP() << why;
  }
  fs::path Reference(const std::string& name) {
    const auto dir = testing::ReferenceDir();
    if (!dir) return {};
    return fs::weakly_canonical(*dir / name);
  }
  XSession* x_ = nullptr;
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
  EXPECT_EQ(s.recent, std::vector<std::string>{file.string()});
  EXPECT_EQ(s.ButtonNames(), (std::vector<std::string>{"LookUpButton", "AddTrustedButton", "OpenOrRunButton",
                                                       "RecoverButton", "CheckFileButton"}));
  q.Screenshot("attention");

  // The traffic light opens the help at the page about the banners.
  int ox = 0, oy = 0;
  std::sscanf(s.values.at("origin").c_str(), "%d,%d", &ox, &oy);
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
  int ox = 0, oy = 0;
  std::sscanf(s.values.at("origin").c_str(), "%d,%d", &ox, &oy);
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
  int ox = 0, oy = 0;
  std::sscanf(s.values.at("origin").c_str(), "%d,%d", &ox, &oy);
  x_->Drag(900, 700, ox + 300, oy + 200);
  s = q.WaitForKind("Warning", "File \"" + dropped.string() + "\"\r\nis signed by a digital signature that has now EXPIRED.");
  EXPECT_EQ(s.Get("title"), Title(dropped.string()));
  EXPECT_EQ(s.recent, (std::vector<std::string>{dropped.string(), first.string()}));
  q.Screenshot("warning-expired");
  EXPECT_EQ(source.Wait(10s), 0);

  // File menu, second recent entry: the first file again, now at the top.
  x_->Keys(q.Window(), {"alt+f", "2"});
  s = q.WaitForKind("Attention", "File \"" + first.string());
  EXPECT_EQ(s.Get("title"), Title(first.string()));
  EXPECT_EQ(s.recent, (std::vector<std::string>{first.string(), dropped.string()}));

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
    EXPECT_NE(s.Find("DeleteTrustedButton"), nullptr);
    EXPECT_EQ(s.Find("AddTrustedButton"), nullptr);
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
  const State s = q.WaitFor([](const State& st) { return st.Get("flags") == "canAbort"; });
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
  const State s = q.WaitFor([](const State& st) { return st.Get("flags") == "canAbort"; });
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
  int ox = 0, oy = 0;
  std::sscanf(s.values.at("origin").c_str(), "%d,%d", &ox, &oy);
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
  q.WaitFor([](const State& st) { return st.Get("flags") == "canAbort"; });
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
  const State s = q.WaitFor([](const State& st) { return st.Get("flags") == "canAbort"; });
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenshot);
    Qlver q(*x_, testing::FreshDir(c.screenshot));
    q.Start(c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file});
    const State s = q.WaitForKind(c.kind, c.bodyStart);
    EXPECT_EQ(s.Get("title"), c.file.empty() ? "Quillseal(tm) Verifier 1.2" : Title(c.file));
    if (c.file.empty()) {
      EXPECT_EQ(s.ButtonNames(), std::vector<std::string>{"CheckFileButton"});
      EXPECT_EQ(s.Get("flags"), "canCheck,canList");
    }
    q.Screenshot(c.screenshot);
    q.Signal(SIGTERM);
    EXPECT_EQ(q.WaitExit(), 0);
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


// ---- one verifier per user and display; the window's placement; signals;
// a program that cannot run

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

TEST_F(QlverWindow, ASecondQlverHandsItsFileToTheRunningOneAndEnds) {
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
  const std::string longFile = LongFile();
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

  // A verifier that was killed leaves nothing in the way of the next one.
  running.Signal(SIGKILL);
  EXPECT_EQ(running.WaitExit(), 128 + SIGKILL);
  Qlver next(*x_, dir / "next");
  next.Start({b}, env);
  next.WaitForKind("Attention", FileLine(b));
  next.Signal(SIGTERM);
  EXPECT_EQ(next.WaitExit(), 0);
}

// Two verifiers of one user on two displays (here: two runtime folders)
// share the Trusted List: a signature deleted in one stays deleted when the
// other, which loaded the list before, saves its own change.
TEST_F(QlverWindow, ADeletionInTheTrustedListSurvivesAnotherVerifiersSave) {
  const fs::path dir = testing::FreshDir("trustmerge");
  const fs::path settings = dir / "settings";
  const std::string s = MadeSignedFile(dir / "s.txt.sig");
  const std::string t = MadeSignedFile(dir / "t.txt.sig", 2050000000);
  {
    // The list holds S to begin with.
    Qlver first(*x_, dir / "first", settings);
    first.Start({s}, RuntimeOf(dir / "run0"));
    const State st = first.WaitForKind("Attention", FileLine(s));
    first.ClickButton(st, "AddTrustedButton");
    first.WaitFor([](const State& x) { return x.Get("kind") == "Trusted"; });
    first.Signal(SIGTERM);
    ASSERT_EQ(first.WaitExit(), 0);
  }
  Qlver one(*x_, dir / "one", settings), other(*x_, dir / "other", settings);
  one.Start({s}, RuntimeOf(dir / "run1"));
  const State trusted = one.WaitFor([](const State& x) { return x.Get("kind") == "Trusted"; });
  EXPECT_EQ(trusted.Int("trusted"), 1);
  other.Start({t}, RuntimeOf(dir / "run2"));
  const State attention = other.WaitForKind("Attention", FileLine(t));
  EXPECT_EQ(attention.Int("trusted"), 1);  // it loaded S too

  // The other adds T (it lies on top: the later window).
  other.ClickButton(attention, "AddTrustedButton");
  other.WaitFor([](const State& x) { return x.Get("kind") == "Trusted"; });
  // The first deletes S and ends, saving.
  x_->Xdotool({"windowraise", one.Window()});
  one.ClickButton(trusted, "DeleteTrustedButton");
  one.WaitFor([](const State& x) { return x.Get("kind") == "Attention" && x.Int("trusted") == 0; });
  one.Signal(SIGTERM);
  ASSERT_EQ(one.WaitExit(), 0);
  // The other, whose list still had S, ends and saves T.
  other.Signal(SIGTERM);
  ASSERT_EQ(other.WaitExit(), 0);

  Qlver after(*x_, dir / "after", settings);
  after.Start({s}, RuntimeOf(dir / "run3"));
  const State now = after.WaitForKind("Attention", FileLine(s));
  EXPECT_EQ(now.Int("trusted"), 1);  // T only: S stayed deleted
  EXPECT_EQ(after.Stderr().find("message box"), std::string::npos) << after.Stderr();
  after.Signal(SIGTERM);
  EXPECT_EQ(after.WaitExit(), 0);
}

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};
Frame FrameOf(const State& s) {
  Frame f;
  std::sscanf(s.values.count("frame") ? s.values.at("frame").c_str() : "", "%d,%d,%d,%d", &f.x, &f.y, &f.width,
              &f.height);
  return f;
}
std::pair<int, int> PairOf(const State& s, const std::string& key) {
  int a = -1, b = -1;
  std::sscanf(s.values.count(key) ? s.values.at(key).c_str() : "", "%d,%d", &a, &b);
  return {a, b};
}

TEST_F(QlverWindow, TheWindowFitsTheLongestReportAndComesBackAsItWasLeft) {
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
  x_->Keys(q.Window(), {"alt+v", "s"});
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

TEST_F(QlverWindow, AnInterruptRemovesTheTemporaryFiles) {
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

TEST_F(QlverWindow, RunningAWindowsProgramTellsWhyItCannotStart) {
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
  const std::string err = q.WaitForStderr("--- answered");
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
