// Temporary files go with their process, however it ends; leftovers of a
// process that no longer exists are removed, those of a living one kept.
#include "platform/temp_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/registry.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
  const fs::path dir = fs::path(SystemTempFolder()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A process id that was in use a moment ago and is free now.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Runs `body` in a child process that makes one registered temporary file
// in `dir`; returns the child's wait status and the file's path.
template <typename Body>
std::pair<int, std::string> InChild(const fs::path& dir, Body body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    InstallTempFileCleanup();
    const std::string path = CreateTempFile(dir.string(), "prog");
    if (path.empty() || ::write(fds[1], path.c_str(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(99);
    ::close(fds[1]);
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string path;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {status, path};
}

TEST(TempFiles, RemovedWhenTheProcessEndsBySignalOrExit) {
  const fs::path dir = FreshFolder("tempfiles-end");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(sig);
    const auto [status, path] = InChild(dir, [sig] { ::raise(sig); });
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).filename().string().rfind("prog-", 0), 0u) << path;
    ASSERT_TRUE(WIFSIGNALED(status)) << status;  // the signal's own course, not an exit
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::exists(path));
  }
  const auto [status, path] = InChild(dir, [] { std::exit(0); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
  // A file forgotten before the end (handed over to its user) stays.
  const auto [kept, keptPath] = InChild(dir, [dir] {
    const std::string mine = CreateTempFile(dir.string(), "keep");
    ForgetTempFile(mine);
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(kept));
  bool found = false;
  for (const auto& e : fs::directory_iterator(dir)) found |= e.path().filename().string().rfind("keep-", 0) == 0;
  EXPECT_TRUE(found);
}

TEST(TempFiles, ASignalIgnoredAtStartStaysIgnored) {
  const fs::path dir = FreshFolder("tempfiles-nohup");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    InstallTempFileCleanup();
    if (CreateTempFile(dir.string(), "prog").empty()) ::_exit(99);
    ::raise(SIGHUP);
    std::exit(7);  // still here; the file goes at exit
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(TempFiles, LeftoversOfGoneProcessesOnly) {
  const fs::path dir = FreshFolder("tempfiles-stale");
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getppid());
  const std::string mine = std::to_string(::getpid());
  Touch(dir / ("qlcheck-" + dead + "-a1B2c3"));
  Touch(dir / ("qlcheck-" + live + "-a1B2c3"));
  Touch(dir / ("qlcheck-" + mine + "-a1B2c3"));
  Touch(dir / "qlcheck-notapid-a1B2c3");
  Touch(dir / ("qlcheck-" + dead + "-short"));
  Touch(dir / ("other-" + dead + "-a1B2c3"));
  EXPECT_EQ(RemoveStaleTempFiles(dir.string(), "qlcheck"), 1);
  EXPECT_FALSE(fs::exists(dir / ("qlcheck-" + dead + "-a1B2c3")));
  for (const std::string& name : {"qlcheck-" + live + "-a1B2c3", "qlcheck-" + mine + "-a1B2c3",
                                 std::string("qlcheck-notapid-a1B2c3"), "qlcheck-" + dead + "-short",
                                 "other-" + dead + "-a1B2c3"}) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
}

TEST(TempFiles, LeftoversOfKilledSaves) {
  const fs::path dir = FreshFolder("tempfiles-saves");
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getppid());
  const fs::path list = dir / "trust.db";
  Touch(list);
  Touch(dir / ("trust.db.saving-" + dead + "-XyZ123"));
  Touch(dir / ("trust.db.saving-" + live + "-XyZ123"));
  Touch(dir / ("other.db.saving-" + dead + "-XyZ123"));
  const fs::path registry = Registry::Folder();
  fs::create_directories(registry);
  Touch(registry / ("HKEY_CURRENT_USER.txt.tmp-" + dead + "-XyZ123"));
  Touch(registry / ("HKEY_CURRENT_USER.txt.tmp-" + live + "-XyZ123"));

  EXPECT_EQ(RemoveStaleSaveFiles(list.string()), 2);
  EXPECT_FALSE(fs::exists(dir / ("trust.db.saving-" + dead + "-XyZ123")));
  EXPECT_FALSE(fs::exists(registry / ("HKEY_CURRENT_USER.txt.tmp-" + dead + "-XyZ123")));
  EXPECT_TRUE(fs::exists(list));
  EXPECT_TRUE(fs::exists(dir / ("trust.db.saving-" + live + "-XyZ123")));
  EXPECT_TRUE(fs::exists(dir / ("other.db.saving-" + dead + "-XyZ123")));
  EXPECT_TRUE(fs::exists(registry / ("HKEY_CURRENT_USER.txt.tmp-" + live + "-XyZ123")));
}

}  // namespace
}  // namespace qlx::platform
