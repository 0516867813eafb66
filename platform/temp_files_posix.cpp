#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/registry.h"

namespace qlx::platform {
namespace {

// Fixed storage, so that the signal handler reads only memory that exists
// from the start and never changes under it: a slot's path is written before
// the slot is marked used, and unmarked before it is reused.
constexpr int kSlots = 16;
constexpr std::size_t kMaxPath = 4096;
struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[kMaxPath] = {};
};
Slot slots[kSlots];
std::mutex slotsMutex;  // between threads; the handler takes no lock

void OnSignal(int sig) { DieOfSignal(sig); }

void AtExit() { RemoveTempFilesNow(); }

bool EndsWithIdTail(std::string_view rest) {
  // "<pid>-XXXXXX"
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) return false;
  for (std::size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
  }
  return true;
}

}  // namespace

void InstallTempFileCleanup(bool catchInterrupt) {
  static std::once_flag once;
  std::call_once(once, [catchInterrupt] {
    std::atexit(AtExit);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      if (sig == SIGINT && !catchInterrupt) continue;
      // A signal ignored by whoever started us (nohup, a shell's background
      // job, a parent that ignores SIGPIPE) stays ignored.
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      ::sigaction(sig, &sa, nullptr);
    }
  });
}

std::string PidTag() { return std::to_string(::getpid()) + "-"; }

std::string CreateTempFile(const std::string& folder, std::string_view program) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  name += std::string(program) + "-" + PidTag() + "XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return "";
  ::close(fd);
  if (!RegisterTempFile(name)) {
    const int err = errno;
    ::unlink(name.c_str());
    errno = err;
    return "";
  }
  return name;
}

std::string CreateMemoryFile(std::string_view name) {
  const int fd = ::memfd_create(std::string(name).c_str(), MFD_CLOEXEC);
  if (fd < 0) return "";
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Opened by name as any file is; /proc may be missing.
  const int again = ::open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  if (again < 0) {
    ::close(fd);
    return "";
  }
  ::close(again);
  return path;
}

bool RegisterTempFile(const std::string& path) {
  if (path.size() >= kMaxPath) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot& s : slots) {
    if (s.used) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.used = 1;
    return true;
  }
  errno = EMFILE;
  return false;
}

void ForgetTempFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot& s : slots) {
    if (s.used && path == s.path) {
      s.used = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }
}

void RemoveTempFile(const std::string& path) {
  ::unlink(path.c_str());
  ForgetTempFile(path);
}

void RemoveTempFilesNow() noexcept {
  for (Slot& s : slots) {
    if (s.used) ::unlink(s.path);
  }
}

void DieOfSignal(int sig) noexcept {
  RemoveTempFilesNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  // Blocked while its handler runs: it takes effect on the way out. A
  // signal that was not blocked has ended the process already.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + sig);
}

bool ProcessExists(pid_t pid) {
  if (pid <= 0) return true;  // no owner we could tell: keep the file
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

int RemoveStaleFiles(const std::string& folder, std::string_view prefix, std::string_view marker) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  int removed = 0;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at + marker.size() < prefix.size()) continue;
    const std::string_view rest = name.substr(at + marker.size());
    if (!EndsWithIdTail(rest)) continue;
    const std::string digits(rest.substr(0, rest.find('-')));
    if (digits.size() > 9) continue;  // not a pid this system hands out
    const pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
    if (pid == ::getpid() || ProcessExists(pid)) continue;
    if (::unlink((base + std::string(name)).c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

int RemoveStaleTempFiles(const std::string& folder, std::string_view program) {
  const std::string marker = std::string(program) + "-";
  return RemoveStaleFiles(folder, marker, marker);
}

int RemoveStaleSaveFiles(const std::string& trustListPath) {
  int removed = 0;
  if (!trustListPath.empty()) {
    const std::size_t slash = trustListPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : trustListPath.substr(0, slash + 1);
    const std::string file = trustListPath.substr(slash == std::string::npos ? 0 : slash + 1);
    removed += RemoveStaleFiles(folder, file + ".saving-", ".saving-");
  }
  removed += RemoveStaleFiles(Registry::Folder(), "", ".tmp-");
  return removed;
}

}  // namespace qlx::platform
