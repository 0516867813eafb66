/*
 * Runs the real verifier inside a test process on two threads: the calling thread owns the toolkit
 * and its event loop, and a second thread runs the test body. RunQlver ties them together; the
 * body's helpers hand closures to the windows' thread through Gui and Post, or send real input
 * through the X session. During the run a timer and an event filter call Sample, which records
 * reports and progress under mutex_, the lock that also guards the file chooser queue. SetUp has
 * to come first, since it picks the X session and writes the settings the verifier starts with.
 */
#include "verifier/gui/testing/qlver_window.h"

#include <sstream>
#include <thread>

#include <wx/eventfilter.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/samples/samples.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/layout/report_layout.h"

namespace qlx::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The toolkit's failed checks, told as failures of the running test.
std::mutex g_assertMutex;
// Filled while the toolkit runs and emptied by RunQlver after the clean-up, so a failed check does
// not stop the event loop.
std::vector<std::string> g_asserts;

void RecordAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  std::lock_guard<std::mutex> g(g_assertMutex);
  g_asserts.push_back(file.utf8_string() + "(" + std::to_string(line) + ") in " + func.utf8_string() + ": " +
                      cond.utf8_string() + " " + msg.utf8_string());
}

// Joins the names of the set flags in the table's order, so a test can compare the text whole:
// canCheck and canList alone give "canCheck,canList", and no flag gives an empty text.
std::string FlagNames(const CommandFlags& f) {
  const std::pair<const char*, bool> flags[] = {
      {"canUnzip", f.canUnzip},   {"canCheck", f.canCheck},     {"canAdd", f.canAdd},
      {"canDelete", f.canDelete}, {"canList", f.canList},       {"canViewCertificates", f.canViewCertificates},
      {"canRecover", f.canRecover}, {"canOpenOrRun", f.canOpenOrRun}, {"canAbort", f.canAbort},
      {"canLookUp", f.canLookUp}, {"warningColour", f.warningColour}};
  std::string on;
  for (const auto& [name, set] : flags) {
    if (!set) continue;
    if (!on.empty()) on += ",";
    on += name;
  }
  return on;
}

// The sampler of what the view shows, on the windows' thread (its timer
// also fires while a check yields to the windows).
class Sampler : public wxTimer {
 public:
  explicit Sampler(std::function<void()> sample) : sample_(std::move(sample)) {}
  void Notify() override { sample_(); }

 private:
  std::function<void()> sample_;
};

// Every event the windows handle lets the test look at the view first: a
// report is painted as soon as it is shown (also one that the window's
// close follows at once), and its paint is such an event.
class SampleOnEvents : public wxEventFilter {
 public:
  SampleOnEvents(std::function<void()> sample, std::atomic<int>& menusOpened)
      : sample_(std::move(sample)), menusOpened_(menusOpened) {}
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MENU_OPEN) ++menusOpened_;
    sample_();
    // Event_Skip lets the event go on to its usual handlers; another result would end its handling
    // here and change how the verifier behaves.
    return Event_Skip;
  }

 private:
  std::function<void()> sample_;
  // A reference to the test's counter, so the filter must not outlive the test object.
  std::atomic<int>& menusOpened_;
};

}  // namespace

const char* KindName(ReportKind k) {
  switch (k) {
    case ReportKind::None: return "None";
    case ReportKind::Plain: return "Plain";
    case ReportKind::Attention: return "Attention";
    case ReportKind::Warning: return "Warning";
    case ReportKind::Trusted: return "Trusted";
  }
  return "?";
}

std::vector<std::string> ViewState::ButtonNames() const {
  std::vector<std::string> names;
  for (const ViewButton& b : buttons) names.push_back(b.name);
  return names;
}

std::optional<ViewButton> ViewState::FindButton(const std::string& name) const {
  for (const ViewButton& b : buttons) {
    if (b.name == name) return b;
  }
  return std::nullopt;
}

// Copies everything out of the live view, so the test thread can keep the result while the
// verifier moves on to another report.
ViewState ReadView(CQlverMSGView& view) {
  ViewState s;
  const ReportState& r = view.report();
  s.kind = KindName(r.kind);
  s.headline = r.headline;
  s.body = r.body;
  s.flags = FlagNames(r.flags);
  s.busy = view.busy();
  if (CMainFrame* f = view.frame()) s.title = f->GetTitle().utf8_string();
  const wxSize ppi = ScreenPpi();
  wxPoint scroll(0, 0);
  if (ReportWindow* w = view.window()) {
    // The unscrolled position of the window's top left corner is the scroll offset itself: a view
    // scrolled down by 40 pixels gives (0, 40).
    scroll = w->CalcUnscrolledPosition(wxPoint(0, 0));
    const wxPoint origin = w->ClientToScreen(wxPoint(0, 0));
    s.originX = origin.x;
    s.originY = origin.y;
    s.clientWidth = w->GetClientSize().x;
    s.clientHeight = w->GetClientSize().y;
    s.scrollX = scroll.x;
    s.scrollY = scroll.y;
  }
  // The scroll offset goes into the mapping, so the rectangles below are window pixels; a caller
  // adds originX and originY to get a place on the screen.
  const DeviceMapping m{ppi.x, ppi.y, scroll.x, scroll.y};
  for (ButtonId id : kButtonDrawOrder) {
    // A button that is not active is left out, and FindButton then returns nullopt for its name.
    if (!ButtonActive(r, id)) continue;
    const WindowRect w = m.ToWindow(r.buttons[id].hitRect);
    s.buttons.push_back({ButtonName(id), r.buttons[id].caption, Rect{w.left, w.top, w.right, w.bottom}});
  }
  const ButtonId focus = view.focusedButton();
  // kButtonCount stands for "no button" and is no index, so it is tested before r.buttons is read
  // with it.
  s.focus = focus == kButtonCount ? "" : ButtonName(focus);
  if (focus != kButtonCount) {
    const WindowRect w = m.ToWindow(r.buttons[focus].drawnRect);
    s.focusRect = Rect{w.left, w.top, w.right, w.bottom};
  }
  s.recent = TheApp().recentFiles().entries();
  s.trusted = view.Trusted().Count();
  return s;
}

// A verifier has run in this process: the next case runs in a process of
// its own (as CTest runs every case).
bool g_verifierRan = false;

void QlverWindowTest::SetUp() {
  std::string why;
  x_ = XSession::Get(&why);
  if (!x_) GTEST_SKIP() << why;
  // The child starts with g_verifierRan false, so it runs the case itself and does not start a
  // further child.
  if (g_verifierRan) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const ProgramRun run = RunProgram({ThisProgram(), "--gtest_filter=" + name});
    if (run.exitCode != 0) GTEST_FAIL() << name << " failed in a process of its own:\n" << run.out << run.err;
    GTEST_SKIP() << "passed in a process of its own (one verifier per process)";
  }
  x_->UseInThisProcess();
  dir_ = FreshDir("qlver");
  fs::create_directories(profile());
  SetSetting("UserProfDir", profile().string() + platform::kSep);
  SetSetting("TestDir", (dir_ / "test").string() + platform::kSep);
}

// The marker of a child run, and where it writes what it measured.
constexpr const char* kChildVariable = "QLX_WINDOW_TEST_CHILD_OUT";

std::string QlverWindowTest::ChildOut() {
  const char* out = std::getenv(kChildVariable);
  return out ? out : "";
}

// Runs the current case again under its full name. The variable set here is what tells the same
// test body to measure and write its values instead of starting a child. A child that exits with 0
// but writes no file gives an empty map without a failure.
std::map<std::string, std::string> QlverWindowTest::RunChild(const std::map<std::string, std::string>& env) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path out = FreshDir("child") / "measured.txt";
  RunOptions options;
  options.env = env;
  options.env[kChildVariable] = out.string();
  const ProgramRun run =
      RunProgram({ThisProgram(), std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()}, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  std::map<std::string, std::string> values;
  if (run.exitCode != 0 || !fs::exists(out)) return values;
  std::istringstream in(ReadFileBytes(out));
  for (std::string line; std::getline(in, line);) {
    // Splits at the first '=', so a value may contain more of them: "a=b=c" gives the key "a" and
    // the value "b=c". A line without one is dropped, and a repeated key keeps its last value.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

void QlverWindowTest::SetSetting(const std::string& name, const std::string& value) const {
  VerifierProfile().WriteProfileString(kSettingsSection, name, value);
}

void QlverWindowTest::SetSetting(const std::string& name, int value) const {
  VerifierProfile().WriteProfileInt(kSettingsSection, name, value);
}

std::string QlverWindowTest::Setting(const std::string& name) const {
  return VerifierProfile().GetProfileString(kSettingsSection, name, "<unset>");
}

// A stored -1 cannot be told from a missing setting here.
int QlverWindowTest::IntSetting(const std::string& name) const {
  return VerifierProfile().GetProfileInt(kSettingsSection, name, -1);
}

// Makes the two links that lead from a file to its program: the extension's key names the class,
// and the class's shell\open\command key holds the command. A failed ASSERT leaves only this
// method; the caller's body goes on.
void QlverWindowTest::RegisterAssociation(const std::string& ext, const std::string& cls,
                                          const std::string& command) const {
  using platform::Registry;
  using platform::RootKey;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, ext) && Registry::SetString(RootKey::HKCR, ext, "", cls));
  const std::string key = cls + "\\shell\\open\\command";
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, key) && Registry::SetString(RootKey::HKCR, key, "", command));
}

void QlverWindowTest::Fatal(const std::string& what) {
  // The call's closure still refers to the body's objects: the process
  // cannot go on safely.
  std::fprintf(stderr, "%s\n", what.c_str());
  // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
  // flushed by hand first.
  std::fflush(stderr);
  std::_Exit(3);
}

// The calling thread becomes the windows' thread until the verifier has ended. The order matters:
// chooser answers, toolkit start, the program's own start-up, sampling, body, event loop, then the
// same things taken down again.
bool QlverWindowTest::RunQlver(const std::vector<std::string>& args, const std::function<void()>& body) {
  if (g_verifierRan) {
    ADD_FAILURE() << "one verifier per test process";
    return false;
  }
  // Set before the start-up, so a start that fails also uses up this process, and a later case
  // goes to a child.
  g_verifierRan = true;
  // The program's name, then the command line, as the shell gives them.
  static std::vector<std::string> words;
  static std::vector<char*> argv;
  words = {(BuildDir() / "bin" / ("qlver" + std::string(platform::kExeSuffix))).string()};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers refer to the strings inside words, so words must be complete by now; adding to it
  // later could move them. With one argument argc is 2 and argv has 3 entries, the last one null.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  static int argc = 0;
  argc = static_cast<int>(words.size());

  // The answers of the file choosers, in this process.
  platform::SetFileChooserImpl([this](wxWindow*, const platform::FileChooserRequest& request) {
    Answer next;
    {
      std::lock_guard<std::mutex> g(mutex_);
      asked_.push_back(request);
      if (answers_.empty()) {
        ADD_FAILURE() << "a file chooser \"" << request.title << "\" came without an answer";
        return std::optional<platform::FileChooserAnswer>();
      }
      next = std::move(answers_.front());
      answers_.pop_front();
    }
    // Runs with mutex_ released, because onAsked may call AnswerChooser or ChoosersAsked, which
    // lock it again, and a std::mutex locked twice by one thread can hang.
    if (next.onAsked) next.onAsked(request);
    return next.answer;
  });

  // The toolkit start below uses this application object, and wxEntryCleanup deletes it.
  wxApp::SetInstance(new CQlverApp);
  if (!wxEntryStart(argc, argv.data())) {
    ADD_FAILURE() << "the toolkit did not start on " << x_->display();
    return false;
  }
  const bool started = wxTheApp->CallOnInit();
  if (started) {
    wxSetAssertHandler(RecordAssert);
    Sampler sampler([this] { Sample(); });
    sampler.Start(5);
    SampleOnEvents filter([this] { Sample(); }, menusOpened_);
    wxEvtHandler::AddFilter(&filter);
    std::atomic<bool> bodyDone{false};
    std::thread test([&] {
      body();
      // What the body left open closes as the user would close it.
      if (!loopEnded_) {
        Post([] {
          if (CMainFrame* f = TheApp().mainFrame()) f->Close(true);
        });
      }
      // Set only after the close has been posted, so the waiting loop below cannot finish before
      // that call is in the queue.
      bodyDone = true;
      wxWakeUpIdle();
    });
    wxTheApp->OnRun();
    loopEnded_ = true;
    // The timer and the filter are locals of this block that call into this object. The toolkit
    // keeps only a pointer to the filter, so it has to be removed before the block ends.
    sampler.Stop();
    wxEvtHandler::RemoveFilter(&filter);
    // The body may still ask things of the windows' thread after the
    // window closed: posted calls are handled until it has finished.
    while (!bodyDone) {
      // Without this, a Gui call made after the loop's end would wait out its time limit and end
      // the process through Fatal.
      wxTheApp->ProcessPendingEvents();
      std::this_thread::sleep_for(5ms);
    }
    test.join();
    // Handles a call posted between the last pass above and the end of the thread, while the
    // application still exists.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  // The chooser closure holds this test object, so it is taken out before the object goes away.
  platform::SetFileChooserImpl(nullptr);
  {
    std::lock_guard<std::mutex> g(g_assertMutex);
    // Read after the clean-up, so that checks which fail during the shutdown count too.
    for (const std::string& a : g_asserts) ADD_FAILURE() << "toolkit assertion failed: " << a;
    g_asserts.clear();
  }
  std::lock_guard<std::mutex> g(mutex_);
  // An answer left over means that a chooser the test expected never came.
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " file chooser answers left unused";
  return started;
}

void QlverWindowTest::Post(std::function<void()> f) { wxTheApp->CallAfter(std::move(f)); }

// Asks before it looks at the clock, so a condition that already holds succeeds even with a limit
// of zero. The limit is tested between calls only, so a slow call can overrun it. Call it from the
// test thread: on the windows' thread the sleeps would hold up the event loop.
bool QlverWindowTest::WaitUntil(const std::function<bool()>& ok, Millis limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (Gui([&] { return ok(); })) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
}

CQlverMSGView& QlverWindowTest::TheView() const {
  CQlverMSGView* v = TheApp().view();
  if (!v) {
    // A reference must be returned, so without a view there is nothing to go on with, and the
    // process ends here.
    std::fprintf(stderr, "the verifier has no view\n");
    std::abort();
  }
  return *v;
}

CMainFrame& QlverWindowTest::TheFrame() const {
  CMainFrame* f = TheApp().mainFrame();
  if (!f) {
    std::fprintf(stderr, "the verifier has no main window\n");
    std::abort();
  }
  return *f;
}

// Runs on the windows' thread. A report is logged when its kind, headline or body differs from the
// last one seen, so a change further down the body adds an entry with the same first line, while
// the same report shown twice in a row adds none.
void QlverWindowTest::Sample() {
  CQlverMSGView* v = TheApp().view();
  if (!v) return;
  const ReportState& r = v->report();
  const std::string firstLine = r.body.substr(0, r.body.find_first_of("\r\n"));
  const std::string seen = std::string(KindName(r.kind)) + " " + r.headline + "\n" + r.body;
  std::lock_guard<std::mutex> g(mutex_);
  if (seen != lastSeen_) {
    lastSeen_ = seen;
    log_.push_back(std::string(KindName(r.kind)) + " " + firstLine);
  }
  CMainFrame* f = TheApp().mainFrame();
  if (f && f->progressShown()) {
    const int value = f->progressValue();
    // Keeps a value only when its tenth differs from that of the last one kept: 12, 17, 23 leave
    // 12 and 23. A second check that starts again at 0 after 100 is kept as well.
    if (progress_.empty() || value / 10 != progress_.back() / 10) progress_.push_back(value);
  }
}

ViewState QlverWindowTest::View() {
  return Gui([this] {
    // Sampled first, so a state the test gets to see is also in the log.
    Sample();
    return ReadView(TheView());
  });
}

ViewState QlverWindowTest::WaitView(const std::function<bool(const ViewState&)>& ok, Millis limit,
                                    std::source_location where) {
  ViewState s;
  const bool reached = WaitUntil(
      [&] {
        // Tested first because TheView would abort the process while there is no view yet.
        if (!TheApp().view()) return false;
        Sample();
        // Written on the windows' thread and read by the test thread only after Gui has returned,
        // so the two never touch it at once. After a timeout it holds the last state read.
        s = ReadView(TheView());
        return ok(s);
      },
      limit);
  if (!reached) {
    // Reported at the caller's place in the test, which the default argument recorded, not at this
    // line.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the view did not reach the state; it shows " << s.kind << " \"" << s.headline << "\"\n"
        << s.body << "\nflags " << s.flags;
  }
  return s;
}

ViewState QlverWindowTest::WaitForKind(const std::string& kind, const std::string& bodyStart, Millis limit,
                                       std::source_location where) {
  // Also waits for the check to be over, so a report shown while the view is still busy does not
  // count. An empty bodyStart fits any body.
  return WaitView([&](const ViewState& s) { return s.kind == kind && s.body.rfind(bodyStart, 0) == 0 && !s.busy; },
                  limit, where);
}

std::vector<std::string> QlverWindowTest::Log() {
  // Gui comes before the lock, since Sample takes mutex_ itself. After the loop has ended the view
  // is left alone and only what was recorded is returned.
  if (!loopEnded_) Gui([this] { Sample(); });
  std::lock_guard<std::mutex> g(mutex_);
  return log_;
}

std::vector<int> QlverWindowTest::Progress() {
  std::lock_guard<std::mutex> g(mutex_);
  return progress_;
}

void QlverWindowTest::Command(int command) {
  // Posted without waiting: a command may open a modal dialog, and a Gui call would then be stuck
  // until that dialog closed.
  Post([command] {
    if (CMainFrame* f = TheApp().mainFrame()) {
      wxCommandEvent event(wxEVT_MENU, WindowIdOf(command));
      event.SetEventObject(f);
      f->GetEventHandler()->ProcessEvent(event);
    }
  });
}

std::string QlverWindowTest::Window() {
  // Limited to this process's windows, so another verifier on the display is not picked. An empty
  // result is not kept; the next call searches again.
  if (window_.empty()) window_ = x_->WaitForWindow("^Quillseal.tm. Verifier 1[.]2", 20s, static_cast<pid_t>(ThisProcessId()));
  return window_;
}

void QlverWindowTest::Keys(const std::vector<std::string>& keys) { x_->Keys(Window(), keys); }

void QlverWindowTest::Type(const std::string& text) { x_->Type(text); }

void QlverWindowTest::ClickAt(int x, int y) {
  // The moved place is the one remembered: three clicks asked for at (10, 10) go to (10, 10), (11,
  // 10) and (10, 10), so the pointer moves each time.
  if (x == lastX_ && y == lastY_) ++x;
  x_->Click(x, y);
  lastX_ = x;
  lastY_ = y;
}

void QlverWindowTest::ClickButton(const ViewState& view, const std::string& name) {
  const auto b = view.FindButton(name);
  ASSERT_TRUE(b.has_value()) << name;
  // The button's middle in window pixels plus the view's place on the screen: origin 100 and a
  // button from 20 to 60 give 140. The state passed in must be recent, as scrolling or moving the
  // window makes it stale.
  ClickAt(view.originX + b->rect.x(), view.originY + b->rect.y());
}

void QlverWindowTest::ClickWindow(wxWindow* w) {
  ASSERT_NE(w, nullptr);
  const wxRect r = Gui([w] { return w->GetScreenRect(); });
  ClickAt(r.x + r.width / 2, r.y + r.height / 2);
}

void QlverWindowTest::Screenshot(const std::string& name) {
  const fs::path file = ScreenshotDir() / (name + ".png");
  // Removed first, so a picture left by an earlier run cannot pass for this one.
  fs::remove(file);
  // Everything waiting is painted first.
  Gui([this] {
    TheFrame().Update();
    return 0;
  });
  EXPECT_TRUE(x_->Screenshot(Window(), file)) << "no screenshot " << file;
}

void QlverWindowTest::ScreenshotOf(const std::string& titleRegex, const std::string& name) {
  const std::string window = x_->WaitForWindow(titleRegex, 10s);
  ASSERT_FALSE(window.empty()) << "no window " << titleRegex;
  Gui([] {
    // The X id does not tell which of the toolkit's windows it belongs to, so all of them are
    // painted.
    for (wxWindow* w : wxTopLevelWindows) w->Update();
    return 0;
  });
  const fs::path file = ScreenshotDir() / (name + ".png");
  fs::remove(file);
  EXPECT_TRUE(x_->Screenshot(window, file)) << "no screenshot " << file;
}

int QlverWindowTest::MenusOpened() { return menusOpened_; }

bool QlverWindowTest::WaitForEnd(Millis limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Polls the flag directly, without a call to the windows' thread, which is shutting down
  // meanwhile.
  while (!loopEnded_) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool QlverWindowTest::WaitWindowGone(const std::string& title, Millis limit) {
  return WaitUntil(
      [&] {
        for (wxWindow* w : wxTopLevelWindows) {
          auto* t = dynamic_cast<wxTopLevelWindow*>(w);
          // A hidden window counts as gone. With an empty title this waits until no top-level
          // window is shown.
          if (t && t->IsShown() && t->GetTitle().utf8_string().rfind(title, 0) == 0) return false;
        }
        return true;
      },
      limit);
}

void QlverWindowTest::AnswerChooser(std::optional<platform::FileChooserAnswer> answer,
                                    std::function<void(const platform::FileChooserRequest&)> onAsked) {
  std::lock_guard<std::mutex> g(mutex_);
  // Answers are used first in, first out, so each must be queued before the action that opens its
  // chooser.
  answers_.push_back({std::move(answer), std::move(onAsked)});
}

std::vector<platform::FileChooserRequest> QlverWindowTest::ChoosersAsked() {
  std::lock_guard<std::mutex> g(mutex_);
  return asked_;
}

}  // namespace qlx::testing

namespace qlx::testing {

fs::path WriteReportFiles(const fs::path& folder) {
  const fs::path dir = fs::weakly_canonical(folder);
  for (const auto& [name, bytes] : SampleFiles()) {
    if (name.ends_with(".sig")) WriteFileBytes(dir / name, bytes);
  }
  // Throws when the samples hold no "hello.txt.sig", so the test stops here instead of running
  // without its valid file.
  fs::rename(dir / "hello.txt.sig", dir / "valid.txt.sig");
  SignedFileParts notYet;
  notYet.name = "notyet.txt";
  // The file counts as not yet valid only while the clock of the check is before this time.
  notYet.validFrom = 2000000000;  // 2033-05-18
  notYet.validTo = 2082672000;
  WriteFileBytes(dir / "notyet.txt.sig", MakeSignedFile(notYet).bytes);
  SignedFileParts newer;
  newer.name = "newer.txt";
  newer.requiredVersion = 0x0900;
  WriteFileBytes(dir / "newer.txt.sig", MakeSignedFile(newer).bytes);
  WriteFileBytes(dir / "unsigned.txt", "A text that nobody signed.\r\n");
  SignedFileParts archive;
  archive.name = "setup.exe";
  archive.typeLetter = 'X';
  // "MZ" opens a Windows program, and "PK\x05\x06" with 18 zero bytes is the 22-byte end record of
  // a zip with no entries. The zeros are built as counted strings because a literal would stop at
  // the first one.
  archive.original = std::string("MZ") + std::string(200, '\0') + "PK\x05\x06" + std::string(18, '\0');
  WriteFileBytes(dir / "setup.exe.sig", MakeSignedFile(archive).bytes);
  return dir;
}

}  // namespace qlx::testing
