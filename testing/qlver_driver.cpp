/*
 * Turns a child program's text state files into typed answers and drives the program by keys and
 * clicks. Start clears the files left by an earlier run and launches the program with their path
 * in its environment. The Wait functions then poll those files until a condition holds, and the
 * state they return supplies the rectangles that the click functions aim at. Settings go through
 * the process-wide QLX_REGISTRY_DIR, which is switched for the length of one call, so they must
 * not be used from several threads at once.
 */
#include "testing/qlver_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"

namespace qlx::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int Num(const std::string& s) { return std::atoi(s.c_str()); }

// Four consecutive fields from `first` on, in the order left, top, right, bottom; the caller has
// checked that they exist.
Rect RectOf(const std::vector<std::string>& p, std::size_t first) {
  return Rect{Num(p[first]), Num(p[first + 1]), Num(p[first + 2]), Num(p[first + 3])};
}

}  // namespace

// "painted" and "report" are compared as raw text, so a newer report counts as unpainted until
// "painted" catches up with it.
bool QlverState::Painted() const { return Has("trusted") && Has("painted") && Raw("painted") == Raw("report"); }

// 0 when the origin is missing or malformed, which leaves view coordinates unshifted.
int QlverState::OriginX() const {
  const std::vector<std::string> p = SplitStateFields(Get("origin"), ',', 2);
  return p.size() == 2 ? Num(p[0]) : 0;
}

int QlverState::OriginY() const {
  const std::vector<std::string> p = SplitStateFields(Get("origin"), ',', 2);
  return p.size() == 2 ? Num(p[1]) : 0;
}

std::vector<ViewButton> QlverState::Buttons() const {
  std::vector<ViewButton> buttons;
  for (const std::string& v : All("button")) {
    const std::vector<std::string> p = SplitStateFields(v, ',', 6);
    // Fields: name, four rectangle edges, escaped caption. An entry with another field count is
    // dropped.
    if (p.size() == 6) buttons.push_back({p[0], UnescapeStateText(p[5]), RectOf(p, 1)});
  }
  return buttons;
}

std::vector<std::string> QlverState::ButtonNames() const {
  std::vector<std::string> names;
  for (const ViewButton& b : Buttons()) names.push_back(b.name);
  return names;
}

std::optional<ViewButton> QlverState::FindButton(const std::string& name) const {
  for (const ViewButton& b : Buttons()) {
    if (b.name == name) return b;
  }
  return std::nullopt;
}

std::vector<std::string> QlverState::Recent() const {
  std::vector<std::string> recent;
  for (const std::string& v : All("recent")) recent.push_back(UnescapeStateText(v));
  return recent;
}

// Fields: id, four rectangle edges, "1" when enabled, escaped text. The first entry with the id
// wins.
std::optional<DialogControl> QlverState::FindControl(int id) const {
  for (const std::string& v : All("control")) {
    const std::vector<std::string> p = SplitStateFields(v, ',', 7);
    if (p.size() == 7 && Num(p[0]) == id) return DialogControl{RectOf(p, 1), p[5] == "1", UnescapeStateText(p[6])};
  }
  return std::nullopt;
}

// The placeholder makes a failed text comparison name the absent control instead of showing an
// empty string.
std::string QlverState::Text(int id) const {
  const auto c = FindControl(id);
  return c ? c->text : "<no control " + std::to_string(id) + ">";
}

bool QlverState::Enabled(int id) const {
  const auto c = FindControl(id);
  return c && c->enabled;
}

std::vector<ListRow> QlverState::Rows() const {
  std::vector<ListRow> rows;
  for (const std::string& v : All("row")) {
    const std::vector<std::string> p = SplitStateFields(v, ',', 9);
    // The first field is not used; the rest are image, selected, four rectangle edges, id and
    // name.
    if (p.size() == 9) rows.push_back({Num(p[1]), p[2] == "1", RectOf(p, 3), UnescapeStateText(p[7]), UnescapeStateText(p[8])});
  }
  return rows;
}

QlverState ReadQlverState(const fs::path& file) { return QlverState{ReadStateFile(file)}; }

void SaveScreenshot(XSession& x, const std::string& window, const std::string& name) {
  const fs::path file = BuildDir() / "screenshots" / (name + ".png");
  // Removed first, so that an old picture cannot pass for this one when the capture fails.
  fs::remove(file);
  EXPECT_TRUE(x.Screenshot(window, file)) << "no screenshot " << file;
}

// An existing folder is accepted and its registry kept: a second run there sees the settings of
// the first, apart from the two set here.
Qlver::Qlver(XSession& x, const fs::path& dir) : x_(x), dir_(dir) {
  fs::create_directories(dir_ / "registry");
  fs::create_directories(profile());
  // Never the per-user folder beside the program in the build tree: each
  // run keeps its Trusted List and temporary files in its own folder.
  SetSetting("UserProfDir", profile().string() + "/");
  SetSetting("TestDir", (dir_ / "test").string() + "/");
}

// Also passes for a run that was never started, since Stderr() is empty without its file.
Qlver::~Qlver() { EXPECT_EQ(Stderr().find("assertion failed"), std::string::npos) << Stderr(); }

void Qlver::WithRegistry(const std::function<void()>& f) const {
  const char* old = std::getenv("QLX_REGISTRY_DIR");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("QLX_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
  f();
  // A variable that was unset before is unset again, not left empty.
  if (saved) setenv("QLX_REGISTRY_DIR", saved->c_str(), 1);
  else unsetenv("QLX_REGISTRY_DIR");
}

void Qlver::SetSetting(const std::string& name, const std::string& value) const {
  WithRegistry([&] { VerifierProfile().WriteProfileString(kSettingsSection, name, value); });
}

void Qlver::SetSetting(const std::string& name, int value) const {
  WithRegistry([&] { VerifierProfile().WriteProfileInt(kSettingsSection, name, value); });
}

// The default "<unset>" tells a missing setting from one stored as an empty string.
std::string Qlver::Setting(const std::string& name) const {
  std::string v;
  WithRegistry([&] { v = VerifierProfile().GetProfileString(kSettingsSection, name, "<unset>"); });
  return v;
}

int Qlver::IntSetting(const std::string& name) const {
  int v = 0;
  WithRegistry([&] { v = VerifierProfile().GetProfileInt(kSettingsSection, name, -1); });
  return v;
}

void Qlver::RegisterAssociation(const std::string& ext, const std::string& cls, const std::string& command) const {
  using platform::Registry;
  using platform::RootKey;
  // A failing ASSERT returns from the lambda alone, so WithRegistry still restores the
  // environment. The second key is the class's, e.g. cls "Foo" gives Foo\shell\open\command.
  WithRegistry([&] {
    ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, ext) && Registry::SetString(RootKey::HKCR, ext, "", cls));
    const std::string key = cls + "\\shell\\open\\command";
    ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, key) && Registry::SetString(RootKey::HKCR, key, "", command));
  });
}

void Qlver::Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all = env;
  // Set after copying `env`, so these two win over entries of the same name from the caller.
  all[kStateFileVariable] = state().string();
  all["QLX_REGISTRY_DIR"] = (dir_ / "registry").string();
  // A leftover state would satisfy the next wait before the new process has written anything.
  for (const fs::path& f : {state(), dialogState(), fs::path(state().string() + ".log")}) fs::remove(f);
  // The cached window belonged to the previous process; Window() looks it up afresh.
  window_.clear();
  std::vector<std::string> argv{BuiltProgram("qlver_testcopy")};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_TRUE(process_.Start(argv, x_.Environment(all), "", err().string()));
}

std::string Qlver::Stderr() const { return fs::exists(err()) ? ReadFileBytes(err()) : ""; }

std::vector<std::string> Qlver::Log() const { return ReadReportLog(state()); }

std::vector<int> Qlver::Progress() const { return ReadProgressLog(state()); }

// Failure is recorded at the caller's line and does not end the test; the last state read is
// returned, so callers go on with it.
QlverState Qlver::Wait(const fs::path& file, const std::function<bool(const QlverState&)>& ok,
                       std::chrono::milliseconds limit, std::source_location where) {
  const auto until = std::chrono::steady_clock::now() + limit;
  QlverState s;
  do {
    s = ReadQlverState(file);
    if (s.read() && ok(s)) return s;
    // Tested after the read, so a state left by a process that has already ended is still
    // accepted, while a dead process ends the wait early.
    if (!process_.running()) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  std::string all;
  for (const auto& [k, v] : s.file.values) all += k + "=" + v + "\n";
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "qlver did not reach the state; last " << file.filename() << ":\n"
      << all << "\nstderr:\n"
      << Stderr();
  return s;
}

// `ok` is not asked until the report is painted, so it never judges a view still being drawn.
QlverState Qlver::WaitView(const std::function<bool(const QlverState&)>& ok, std::chrono::milliseconds limit,
                           std::source_location where) {
  return Wait(state(), [&](const QlverState& s) { return s.Painted() && ok(s); }, limit, where);
}

QlverState Qlver::WaitForKind(const std::string& kind, const std::string& bodyStart, std::chrono::milliseconds limit,
                              std::source_location where) {
  // rfind at position 0 is a prefix test; an empty `bodyStart` matches any body.
  return WaitView([&](const QlverState& s) { return s.Get("kind") == kind && s.Get("body").rfind(bodyStart, 0) == 0; },
                  limit, where);
}

QlverState Qlver::WaitDialog(const std::function<bool(const QlverState&)>& ok, std::chrono::milliseconds limit,
                             std::source_location where) {
  return Wait(dialogState(), ok, limit, where);
}

QlverState Qlver::WaitDialogOpen(const std::string& name, std::source_location where) {
  return WaitDialog([&](const QlverState& s) { return s.Get("dialog") == name && s.Int("open") == 1; }, 30s, where);
}

QlverState Qlver::WaitDialogClosed(const std::string& name, std::source_location where) {
  return WaitDialog([&](const QlverState& s) { return s.Get("dialog") == name && s.Int("open") == 0; }, 30s, where);
}

std::string Qlver::Window() {
  // An empty result is not kept as an answer: the next call waits again.
  if (window_.empty()) window_ = x_.WaitForWindow("^Quillseal.tm. Verifier 1[.]2", 20s);
  return window_;
}

void Qlver::Keys(const std::vector<std::string>& keys) { x_.Keys(Window(), keys); }

void Qlver::Type(const std::string& text) { x_.Xdotool({"type", "--delay", "20", text}); }

void Qlver::ClickAt(int x, int y) {
  // Compared with the place really clicked: three requests for (100, 50) go to 100, 101 and 100.
  if (x == lastX_ && y == lastY_) ++x;
  x_.Click(x, y);
  lastX_ = x;
  lastY_ = y;
}

void Qlver::ClickButton(const QlverState& view, const std::string& name) {
  const auto b = view.FindButton(name);
  ASSERT_TRUE(b.has_value()) << name;
  // The button's rectangle is relative to the view, so the origin is added: origin 200 with edges
  // 10 and 50 clicks at x = 230.
  ClickAt(view.OriginX() + b->rect.x(), view.OriginY() + b->rect.y());
}

void Qlver::ClickControl(const QlverState& dialog, int controlId) {
  const auto c = dialog.FindControl(controlId);
  ASSERT_TRUE(c.has_value()) << "control " << controlId;
  // Dialog rectangles are already in screen pixels, so no origin is added.
  ClickAt(c->rect.x(), c->rect.y());
}

void Qlver::Screenshot(const std::string& name) { SaveScreenshot(x_, Window(), name); }

void Qlver::ScreenshotOf(const std::string& titleRegex, const std::string& name) {
  const std::string window = x_.WaitForWindow(titleRegex, 10s);
  ASSERT_FALSE(window.empty()) << "no window " << titleRegex;
  // Let the window finish painting first.
  std::this_thread::sleep_for(400ms);
  SaveScreenshot(x_, window, name);
}

}  // namespace qlx::testing
