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

bool Blank(char c) { return c == ' ' || c == '\t'; }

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

namespace detail {

std::vector<std::string> SplitArguments(const std::string& s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && Blank(s[i])) ++i;
    if (i >= s.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (Blank(c) && !quoted) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
}

std::string QuoteArgument(const std::string& a, bool always) {
  if (!always && !a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string QuoteProgram(const std::string& p) {
  // The program's quotes only group; it cannot hold a quote itself.
  const bool needs = p.empty() || p.find_first_of(" \t") != std::string::npos;
  return needs ? "\"" + p + "\"" : p;
}

}  // namespace detail

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::size_t i = 0;
  while (i < commandLine.size() && Blank(commandLine[i])) ++i;
  if (i >= commandLine.size()) return {};
  std::string program;
  bool quoted = false;
  for (; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == '"') quoted = !quoted;
    else if (Blank(c) && !quoted) break;
    else program += c;
  }
  std::vector<std::string> args{program};
  for (std::string& a : detail::SplitArguments(commandLine.substr(i))) args.push_back(std::move(a));
  return args;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out += ' ';
    out += k == 0 ? detail::QuoteProgram(args[k]) : detail::QuoteArgument(args[k], false);
  }
  return out;
}

bool StartProcess(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return false;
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
  if (rc != 0) return false;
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
