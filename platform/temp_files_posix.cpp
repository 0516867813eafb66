#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/temp_files_record.h"

namespace qlx::platform {
namespace {

// Fixed storage, so that the signal handler reads only memory that exists
// from the start and never changes under it: a slot's path is written before
// the slot is marked used, and unmarked before it is reused.
constexpr int kSlots = 16;
constexpr std::size_t kStoredPath = 4096;
struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[kStoredPath] = {};
};
Slot slots[kSlots];
std::mutex slotsMutex;  // between threads; the handler takes no lock

// This run's record: its path in fixed storage for the signal handler, and
// the descriptor its lines are appended through.
char recordPath[kStoredPath] = {};
volatile std::sig_atomic_t recordOpen = 0;
int recordFd = -1;
std::size_t recordSize = 0;
std::mutex recordMutex;
void RemoveRecordNow() noexcept {
  if (recordOpen) ::unlink(recordPath);
}

void OnSignal(int sig) { DieOfSignal(sig); }

void AtExit() {
  RemoveTempFilesNow();
  RemoveRecordNow();
}

// The first line of a small file of /proc ("" when it cannot be read): with
// two system calls, for a check's start-up is short.
std::string FirstLineOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return "";
  const std::string_view text(buf, static_cast<std::size_t>(n));
  return std::string(text.substr(0, text.find('\n')));
}

// This boot's identity, read once: a run recorded under another boot is
// dead, whatever its process id and start time say.
const std::string& BootId() {
  static const std::string id = [] {
    std::string line = FirstLineOf("/proc/sys/kernel/random/boot_id");
    return line.size() == 36 ? line : std::string();
  }();
  return id;
}

// Removes `path` (absolute) when it is still the recorded file: every folder
// on the way opened without following a symbolic link, the file itself a
// regular one of this user with the recorded device and inode.
bool RemoveRecordedFile(const std::string& path, unsigned long long dev, unsigned long long ino) {
  if (path.size() < 2 || path[0] != '/' || path.size() >= kStoredPath) return false;
  int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  std::size_t from = 1;
  bool ok = true;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (part.empty() || part == "." || part == "..") {
      ok = false;
      break;
    }
    if (slash == std::string::npos) {
      struct stat st {};
      ok = ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid() && static_cast<unsigned long long>(st.st_dev) == dev &&
           static_cast<unsigned long long>(st.st_ino) == ino && ::unlinkat(dir, part.c_str(), 0) == 0;
      break;
    }
    const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (next < 0 || ::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (next >= 0) ::close(next);
      ok = false;
      break;
    }
    ::close(dir);
    dir = next;
    from = slash + 1;
  }
  ::close(dir);
  return ok;
}

// Reads the record `name` in the folder `dir`; when its run is dead, removes
// the files it lists and the record. Returns how many files were removed.
int SweepRecord(int dir, const std::string& name, const std::string& bootId) {
  pid_t pid = 0;
  unsigned long long start = 0;
  if (!record::ParseName(name, &pid, &start)) return 0;
  if (pid == ::getpid() && start == ProcessStartTime(pid)) return 0;  // this run's own
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      static_cast<std::size_t>(st.st_size) > record::kMaxSize) {
    ::close(fd);
    return 0;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);

  // Whose run: another boot's is dead; this boot's (or one whose header is
  // not written yet) lives while its process id has the recorded start time.
  std::string header;
  const std::vector<record::Entry> entries = record::ParseEntries(text, &header);
  const bool otherBoot = !header.empty() && !bootId.empty() && header != bootId;
  if (!otherBoot && ProcessStartTime(pid) == start) return 0;

  int removed = 0;
  for (const record::Entry& e : entries) {
    const std::size_t slash = e.path.rfind('/');
    if (slash == std::string::npos || !record::IsTempNameOf(std::string_view(e.path).substr(slash + 1), pid)) continue;
    if (RemoveRecordedFile(e.path, e.volume, e.file)) ++removed;
  }
  ::unlinkat(dir, name.c_str(), 0);
  return removed;
}

// Adds a file CreateTempFile just made (still open as `fd`) to this run's
// record, by its path with every link resolved, so that it can be reached
// later without following one.
void RecordTempFile(const std::string& name, int fd) {
  if (recordFd < 0) return;
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  char real[PATH_MAX];
  struct stat st {};
  if (!::realpath(folder.c_str(), real) || ::fstat(fd, &st) != 0) return;
  std::string path = real;
  if (path.back() != '/') path += '/';
  path += base;
  if (path.find('\n') != std::string::npos) return;
  const std::string line = record::EntryLine(
      {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), path});
  std::lock_guard<std::mutex> lock(recordMutex);
  if (recordSize + line.size() > record::kMaxSize) return;
  if (::write(recordFd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) recordSize += line.size();
}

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
  RecordTempFile(name, fd);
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
  if (path.size() >= kStoredPath) {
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
  RemoveRecordNow();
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

unsigned long long ProcessStartTime(pid_t pid) {
  if (pid <= 0) return 0;
  const std::string stat = FirstLineOf("/proc/" + std::to_string(pid) + "/stat");
  // The program's name in parentheses may hold anything, ")" and blanks too.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // After it: the state (field 3) ... the start time (field 22).
  std::size_t at = close + 1;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at + 1);
    if (at == std::string::npos) return 0;
  }
  return std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

std::string TempFileRecordFolder() { return XdgStateHome() + "/quillseal/runs/"; }

namespace {

// The folder of the records, when it is this user's own folder and not a
// link to one: a folder of someone else's (a shared XDG_STATE_HOME, root
// started with another user's HOME) is neither read nor written, and its
// mode is never changed through a link. -1 otherwise.
int OpenRecordFolder(std::string folder) {
  // A final "/" would follow a link despite O_NOFOLLOW.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st {};
  if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(dir);
    return -1;
  }
  return dir;
}

int SweepRecords(int dir) {
  std::vector<std::string> names;
  if (DIR* list = ::fdopendir(::dup(dir))) {
    while (struct dirent* e = ::readdir(list)) {
      if (std::string_view(e->d_name).substr(0, 4) == "run-") names.emplace_back(e->d_name);
    }
    ::closedir(list);
  }
  const std::string& bootId = BootId();
  int removed = 0;
  for (const std::string& name : names) removed += SweepRecord(dir, name, bootId);
  return removed;
}

}  // namespace

int RemoveTempFilesOfDeadRuns() {
  const int dir = OpenRecordFolder(TempFileRecordFolder());
  if (dir < 0) return 0;
  const int removed = SweepRecords(dir);
  ::close(dir);
  return removed;
}

int StartTempFileRecord(bool removeDeadRunsFirst) {
  static std::once_flag once;
  int removed = 0;
  std::call_once(once, [&removed, removeDeadRunsFirst] {
    const std::string folder = TempFileRecordFolder();
    if (EnsureFolderPath(folder, false) == 0) return;
    const int dir = OpenRecordFolder(folder);
    if (dir < 0) return;
    ::fchmod(dir, 0700);
    if (removeDeadRunsFirst) removed = SweepRecords(dir);
    const unsigned long long start = ProcessStartTime(::getpid());
    const std::string name = record::Name(::getpid(), start);
    const std::string path = folder + name;
    // Without a start time there is no way to tell this run from a later one.
    const int fd = start == 0 || path.size() >= kStoredPath
                       ? -1
                       : ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                                  0600);
    if (fd < 0) {
      ::close(dir);
      return;
    }
    const std::string header = record::kHeader + BootId() + "\n";
    if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
      ::close(fd);
      ::unlinkat(dir, name.c_str(), 0);
      ::close(dir);
      return;
    }
    ::close(dir);
    std::memcpy(recordPath, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    recordOpen = 1;
    recordSize = header.size();
    recordFd = fd;
  });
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
