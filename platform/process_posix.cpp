#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace qlx::platform {
namespace {

// One waiting thread per child: it reaps exactly that child (never "any
// child", which could take another part's process) and needs no SIGCHLD
// handler, so nothing else in the program is disturbed.
void* ReapOne(void* arg) {
  const pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

void ReapLater(pid_t pid) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  // Signals go to the program's own threads, not to this one.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const int rc = pthread_create(&thread, &attr, ReapOne, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread: the child is collected by the next start, or stays a zombie
    // until this process ends.
    static std::vector<pid_t> pending;
    static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&m);
    pending.push_back(pid);
    for (auto it = pending.begin(); it != pending.end();)
      it = ::waitpid(*it, nullptr, WNOHANG) != 0 ? pending.erase(it) : it + 1;
    pthread_mutex_unlock(&m);
  }
}

}  // namespace

bool StartProcess(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) {
    errno = EINVAL;
    return false;
  }
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing but standard input, output and error is handed on.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Its own process group: an interrupt at this program's terminal does not
  // end what the user opened through it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  ReapLater(pid);
  return true;
}

bool StartCommand(const std::string& commandLine, const std::string& folder) {
  // As on Windows, a folder that cannot be entered does not stop the start.
  SetCurrentFolder(folder);
  return StartProcess(SplitCommandLine(commandLine));
}

bool StartCommand(const std::vector<std::string>& args, const std::string& folder) {
  SetCurrentFolder(folder);
  return StartProcess(args);
}

}  // namespace qlx::platform
