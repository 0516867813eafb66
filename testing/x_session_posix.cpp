/*
 * Runs the window tests' screen on a private Xvfb server and acts on it through child processes.
 * XSession::Get starts the server once and keeps it for the process; nearly every later action
 * builds an xdotool or import command line that Run starts with Environment() and waits for.
 * ChildProcess does the spawning and reaping underneath, for the server as well as for the tools,
 * so its cached exit code decides what counts as still running.
 */
#include "testing/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "testing/run_program.h"
#include "testing/test_world.h"

extern char** environ;

namespace qlx::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string all = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= all.size()) {
    const std::size_t end = all.find(':', start);
    // An empty entry in PATH means the current folder, so "/a::/b" tries /a, then ".", then /b.
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

std::string ThisProgram() { return fs::read_symlink("/proc/self/exe").string(); }
long ThisProcessId() { return static_cast<long>(getpid()); }

ChildProcess::~ChildProcess() {
  // running() also reaps a child that has already ended, so a process id that is no longer ours
  // gets no signal. The last Wait collects the killed child, which would otherwise stay a zombie.
  if (pid_ > 0 && running()) {
    kill(pid_, SIGTERM);
    if (Wait(5s) < 0) {
      kill(pid_, SIGKILL);
      Wait(5s);
    }
  }
}

bool ChildProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& outFile, const std::string& errFile) {
  // posix_spawn wants arrays of mutable char pointers ended by a null, so they point into these
  // copies, which have to outlive the call.
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output is truncated for each start, while standard error below is appended to, so
  // several runs can share one error file.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  // Unlike posix_spawnp this does not search the PATH: argv[0] must already be a path, which is
  // why callers use FindOnPath first.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  pid_ = rc == 0 ? pid : -1;
  exitCode_ = -1;
  return pid_ > 0;
}

bool ChildProcess::running() {
  if (pid_ <= 0 || exitCode_ >= 0) return false;
  // A wait of zero looks once without sleeping, and stores the exit code if the child has just
  // ended.
  return Wait(0ms) < 0;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  // A child can be reaped only once, so its code is kept and later calls answer from it.
  if (exitCode_ >= 0) return exitCode_;
  if (pid_ <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by SIGTERM (15) gives 143, one that returned 3 gives 3. The result is never
      // negative, so -1 stays free for "not ended".
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(20ms);
  }
}

void ChildProcess::Signal(int signal) {
  // Until the child is reaped its process id cannot be given to another process, so the signal
  // reaches only our child.
  if (pid_ > 0 && exitCode_ < 0) kill(pid_, signal);
}

XSession* XSession::Get(std::string* why, bool needsXdotool) {
  XSession* s = Start(why);
  // Checked on each call and not kept as a failure: a test that needs no xdotool can still use the
  // same server.
  if (s && needsXdotool && s->xdotool_.empty()) {
    if (why) *why = "xdotool is not installed";
    return nullptr;
  }
  return s;
}

XSession* XSession::Start(std::string* why) {
  // Both outcomes are kept. A failed start is reported again at once instead of costing each test
  // the full wait, and the server is ended by ChildProcess's destructor when the session is
  // destroyed at exit.
  static std::unique_ptr<XSession> session;
  static std::string failure;
  if (session) return session.get();
  if (!failure.empty()) {
    if (why) *why = failure;
    return nullptr;
  }
  const std::string xvfb = FindOnPath("Xvfb"), xdotool = FindOnPath("xdotool");
  if (xvfb.empty()) {
    failure = "Xvfb is not installed";
    if (why) *why = failure;
    return nullptr;
  }
  auto s = std::make_unique<XSession>();
  s->xdotool_ = xdotool;
  s->import_ = FindOnPath("import");
  s->scratch_ = FreshDir("xsession");
  // Xvfb picks a free display and prints its number. Without -noreset it
  // resets when its last client goes (a program a test has killed), and a
  // program that connects meanwhile cannot start.
  const fs::path displayFile = s->scratch_ / "display.txt";
  if (!s->server_.Start({xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {},
                        displayFile.string(), (s->scratch_ / "xvfb.err").string())) {
    failure = "Xvfb did not start";
    if (why) *why = failure;
    return nullptr;
  }
  // Up to 200 looks 50 ms apart, about 10 seconds. The number counts only once its newline is
  // there, so a half-written "9" of "99\n" is not taken for display :9; the full text gives ":99".
  for (int i = 0; i < 200 && s->display_.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    if (!fs::exists(displayFile)) continue;
    const std::string got = ReadFileBytes(displayFile);
    if (!got.empty() && got.back() == '\n') s->display_ = ":" + got.substr(0, got.size() - 1);
  }
  if (s->display_.empty()) {
    failure = "Xvfb did not report its display";
    if (why) *why = failure;
    return nullptr;
  }
  session = std::move(s);
  return session.get();
}

void XSession::UseInThisProcess() const {
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
}

std::vector<std::string> XSession::Environment(const std::map<std::string, std::string>& extra) const {
  std::vector<std::string> env;
  // The equals sign belongs to the match, so a longer name that merely begins with DISPLAY is
  // kept.
  static const char* dropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "GSETTINGS_BACKEND=", "NO_AT_BRIDGE=",
                                  "LSAN_OPTIONS="};
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    bool drop = false;
    for (const char* d : dropped) drop = drop || s.rfind(d, 0) == 0;
    for (const auto& [k, v] : extra) drop = drop || s.rfind(k + "=", 0) == 0;
    if (!drop) env.push_back(s);
  }
  env.push_back("DISPLAY=" + display_);
  env.push_back("GSETTINGS_BACKEND=memory");
  env.push_back("NO_AT_BRIDGE=1");
  // A caller's own LSAN_OPTIONS replaces the default, since a second entry of the same name would
  // make it unclear which one a program reads.
  if (!extra.count("LSAN_OPTIONS")) env.push_back("LSAN_OPTIONS=suppressions=" QLX_LSAN_SUPPRESSIONS);
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

std::string XSession::Xdotool(const std::vector<std::string>& args) const {
  if (xdotool_.empty()) return "";
  std::vector<std::string> all{xdotool_};
  all.insert(all.end(), args.begin(), args.end());
  return Run(all);
}

std::string XSession::WaitForWindow(const std::string& regex, std::chrono::milliseconds limit, pid_t pid) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> args = {"search", "--onlyvisible"};
  if (pid > 0) args.insert(args.end(), {"--pid", std::to_string(pid)});
  args.insert(args.end(), {"--name", regex});
  // The search runs at least once, even with a limit of zero.
  do {
    const std::string found = Xdotool(args);
    // xdotool prints one window id per line; the first is taken.
    if (!found.empty()) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < until);
  return "";
}

std::string XSession::WindowName(const std::string& window) const {
  std::string name = Xdotool({"getwindowname", window});
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool XSession::CloseWindow(const std::string& window) const {
  // The tests' own small X client (verifier/gui/dialogs/testing/), built
  // beside the window tests.
  ChildProcess closer;
  // Both output files are empty names, so the client's output is dropped and only its exit code
  // tells whether the request was given.
  if (!closer.Start({BuiltProgram("qlx_close_window"), window}, Environment(), "", "")) return false;
  return closer.Wait(10s) == 0;
}

bool XSession::WindowSize(const std::string& window, int* width, int* height) const {
  const std::string geometry = Xdotool({"getwindowgeometry", window});
  const std::size_t at = geometry.find("Geometry: ");
  // Both numbers must be read: "Geometry: 800x600" sets width 800 and height 600.
  return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", width, height) == 2;
}

void XSession::Type(const std::string& text) const { Xdotool({"type", "--delay", "20", text}); }

void XSession::Click(int x, int y) const {
  // With --sync xdotool returns only after the pointer has moved, so the click lands at the new
  // place.
  Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  Xdotool({"click", "1"});
}

void XSession::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  // The keys below name no window and go to whichever has the focus, so the focus must have
  // arrived before the first one.
  if (!window.empty()) Xdotool({"windowfocus", "--sync", window});
  for (const std::string& k : keys) {
    Xdotool({"key", k});
    // Gives the program time to act on a key, such as opening a menu, before the next one depends
    // on it.
    std::this_thread::sleep_for(300ms);
  }
}

void XSession::Drag(int fromX, int fromY, int toX, int toY) const {
  Xdotool({"mousemove", "--sync", std::to_string(fromX), std::to_string(fromY)});
  Xdotool({"mousedown", "1"});
  // Past the toolkit's drag threshold first, then over to the target in steps.
  const int steps = 8;
  for (int i = 0; i <= steps; ++i) {
    // From x = 100 to 180 the pointer goes to 112 first, then 110, 120 and so on to 180.
    // Multiplying before dividing makes the last step land exactly on the target, whatever the
    // distance.
    const int x = i == 0 ? fromX + 12 : fromX + (toX - fromX) * i / steps;
    const int y = i == 0 ? fromY : fromY + (toY - fromY) * i / steps;
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(120ms);
  }
  // One more small move over the target, and a pause, before the button is released there.
  Xdotool({"mousemove", std::to_string(toX + 2), std::to_string(toY + 2)});
  std::this_thread::sleep_for(200ms);
  Xdotool({"mouseup", "1"});
}

bool XSession::CanTakeScreenshots() const { return !import_.empty(); }

bool XSession::Screenshot(const std::string& window, const fs::path& file, int x, int y, int w, int h) const {
  if (import_.empty()) return false;
  fs::create_directories(file.parent_path());
  std::vector<std::string> args = {import_, "-window", window};
  // The crop is written as width, height and offset: w = 200, h = 100, x = 10, y = 20 give
  // "200x100+10+20". Without a positive size the whole window is taken.
  if (w > 0 && h > 0)
    args.insert(args.end(), {"-crop", std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                          std::to_string(y)});
  args.push_back(file.string());
  // The tool's output says nothing useful here; the picture file itself is the sign of success.
  Run(args);
  return fs::exists(file) && fs::file_size(file) > 0;
}

fs::path ScreenshotDir() { return BuildDir() / "screenshots"; }

}  // namespace qlx::testing
