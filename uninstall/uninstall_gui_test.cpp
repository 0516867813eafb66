// The uninstaller's boxes as real wxWidgets dialogs, under Xvfb: the first
// question comes up with its title, and Return picks its default button (No),
// which leaves the installation and the log alone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/test_world.h"

extern char** environ;

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= all.size()) {
    const std::size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// Starts a program; stdout to `outFile` when given, stderr to `errFile`.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outFile, const std::string& errFile) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits up to `limit` for the process; its exit code, or -1 when it is still running.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return -1;
}

// Runs a short helper to its end and returns what it printed.
std::string Capture(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const fs::path& scratch) {
  const fs::path out = scratch / "capture.txt";
  const pid_t pid = Spawn(args, env, out.string(), (scratch / "capture.err").string());
  if (pid < 0 || WaitFor(pid, 10s) < 0) return "";
  return testing::ReadFileBytes(out);
}

class Process {
 public:
  explicit Process(pid_t pid = -1) : pid_(pid) {}
  ~Process() {
    if (pid_ > 0 && WaitFor(pid_, 0ms) < 0) {
      kill(pid_, SIGTERM);
      WaitFor(pid_, 5s);
    }
  }
  pid_t pid() const { return pid_; }
  void Forget() { pid_ = -1; }

 private:
  pid_t pid_;
};

TEST(UninstallerDialogs, FirstQuestionIsARealDialogWithNoAsDefault) {
  const std::string xvfb = FindProgram("Xvfb"), xdotool = FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb or xdotool not installed";
  const fs::path scratch = testing::FreshDir("gui");

  // Xvfb picks a free display and prints its number.
  const fs::path displayFile = scratch / "display.txt";
  Process server(Spawn({xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                       {}, displayFile.string(), (scratch / "xvfb.err").string()));
  ASSERT_GT(server.pid(), 0);
  std::string display;
  for (int i = 0; i < 200 && display.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    const std::string got = testing::ReadFileBytes(displayFile);
    if (!got.empty() && got.back() == '\n') display = ":" + got.substr(0, got.size() - 1);
  }
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  const fs::path install = scratch / "QLX Verifier";
  const fs::path program = install / "qlver";
  testing::WriteFileBytes(program, "x");
  const fs::path log = install / "deinst.lst";
  testing::WriteFileBytes(log, "Name:Quillseal Verifier\r\nFile:" + program.string() + "\r\n");

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        s.rfind("QLX_MESSAGEBOX_ANSWERS=", 0) == 0 || s.rfind("LSAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(s);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("GSETTINGS_BACKEND=memory");
  env.push_back("NO_AT_BRIDGE=1");
  // In a sanitizer build: fontconfig, loaded by GTK, keeps its cache to the
  // end of the process; leaks anywhere else still count.
  env.push_back(std::string("LSAN_OPTIONS=suppressions=") + QLX_LSAN_SUPPRESSIONS);

  Process uninstaller(Spawn({QLX_UNINSTALLER_PATH, log.string()}, env, "",
                            (scratch / "uninstall.err").string()));
  ASSERT_GT(uninstaller.pid(), 0);

  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    const std::string found =
        Capture({xdotool, "search", "--onlyvisible", "--name", "^Uninstalling Quillseal Verifier$"},
                env, scratch);
    if (!found.empty()) window = found.substr(0, found.find('\n'));
  }
  ASSERT_FALSE(window.empty()) << "no dialog came up; its stderr:\n"
                               << testing::ReadFileBytes(scratch / "uninstall.err");

  // A picture for a person to look at.
  if (const std::string import = FindProgram("import"); !import.empty()) {
    Capture({import, "-window", "root", (testing::BuildDir() / "uninstall-question.png").string()},
            env, scratch);
  }

  Capture({xdotool, "windowfocus", "--sync", window}, env, scratch);
  Capture({xdotool, "key", "Return"}, env, scratch);
  const int exitCode = WaitFor(uninstaller.pid(), 20s);
  ASSERT_NE(exitCode, -1) << "the dialog did not close on Return";
  uninstaller.Forget();
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(fs::exists(program));
  EXPECT_TRUE(fs::exists(log));
}

}  // namespace
}  // namespace qlx
