/*
 * Answers questions about files, folders, paths, places and the user through POSIX and Linux
 * calls; the file and folder calls report failure as false, nullopt, Unknown or an empty string. A
 * few helpers carry the shared rules: BaseName feeds AttributesOf, which serves both
 * GetFileAttributes and ListFolder, and times read from the system pass through
 * TimespecToFileTime. The default places are built on HomeFolder, whose result ends in "/", so
 * callers append to it directly. The environment, the current folder and the umask belong to the
 * whole process and are read anew when needed; nothing is cached here.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qlx::platform {
namespace {

// An empty string becomes "/", so callers for whom empty means "no folder" test for that first.
std::string WithFinalSep(std::string s) {
  if (s.empty() || s.back() != kSep) s += kSep;
  return s;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset and gives the fallback.
  return v && *v ? std::string(v) : fallback;
}

// Final separators are dropped first, so "sub/" gives "sub"; "/" alone keeps its one separator and
// gives an empty name.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == kSep) path.pop_back();
  const auto slash = path.rfind(kSep);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint32_t AttributesOf(const std::string& path, const struct stat& st) {
  std::uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  // Only the owner's write bit counts, not whether this process could write: 0444 is read-only,
  // 0200 is not.
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  const std::string name = BaseName(path);
  // "." and ".." begin with a dot but name folder levels, so "sub/.." is not hidden.
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
  // Archive stands in only when no other bit is set; a hidden file therefore reads as 0x02, not
  // 0x22.
  return a ? a : kAttrArchive;
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      // A signal arrived before anything was written; data and n are unchanged, so the same write
      // is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from the first byte not yet
    // written.
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// ---- time

std::int64_t CurrentTime() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

std::uint64_t CurrentFileTime() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return TimespecToFileTime(ts);
}

// ---- one file

bool FileExists(const std::string& path) {
  struct stat st{};
  // stat follows symbolic links, so a link counts as what it points to, and a link whose target is
  // gone does not exist.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::int64_t> FileSize(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::uint32_t> GetFileAttributes(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return AttributesOf(path, st);
}

bool SetFileAttributes(const std::string& path, std::uint32_t attributes) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // Folders keep their permissions: a folder's read-only flag does not stop
  // changes inside it on Windows either.
  if (S_ISDIR(st.st_mode)) return true;
  // The mask drops the file type but keeps the set-id and sticky bits, which chmod would otherwise
  // clear. Setting read-only on 0664 gives 0444; clearing it afterwards gives 0644, as only the
  // owner's bit comes back.
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  // chmod is refused to a user who does not own the file, so a request that changes nothing
  // succeeds without calling it.
  if (mode == (st.st_mode & 07777)) return true;
  return ::chmod(path.c_str(), mode) == 0;
}

bool GetFileTimes(const std::string& path, FileTimes* times) {
  struct statx sx{};
  if (path.empty() ||
      ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return false;
  auto conv = [](const struct statx_timestamp& t) {
    struct timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return TimespecToFileTime(ts);
  };
  times->lastAccess = conv(sx.stx_atime);
  times->lastWrite = conv(sx.stx_mtime);
  // The mask tells whether the file system really supplied a birth time. The fallback reads
  // times->lastWrite, so that must be filled in first.
  times->creation = (sx.stx_mask & STATX_BTIME) ? conv(sx.stx_btime) : times->lastWrite;
  return true;
}

bool SetFileTimes(const std::string& path, const std::uint64_t* /*creation: cannot be set*/,
                  const std::uint64_t* lastAccess, const std::uint64_t* lastWrite) {
  if (path.empty()) return false;
  struct timespec ts[2]{};
  // UTIME_OMIT tells utimensat to leave that time alone. A successful conversion below overwrites
  // the mark, so only times with a null pointer keep it.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_nsec = UTIME_OMIT;
  // Both values are converted before the file is touched, so a time that does not fit changes
  // neither.
  if (lastAccess && !FileTimeToTimespec(*lastAccess, &ts[0])) return false;
  if (lastWrite && !FileTimeToTimespec(*lastWrite, &ts[1])) return false;
  // With both times omitted, utimensat on Linux may succeed without looking at the path; stat
  // makes a missing file fail here too.
  if (!lastAccess && !lastWrite) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
  }
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) return false;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat src{};
  // Opening a folder for reading succeeds, so folders are turned away here. The same fstat
  // supplies the device and inode for the self-copy check and the mode and time for the end.
  if (::fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
    ::close(in);
    return false;
  }
  struct stat dst{};
  if (::stat(to.c_str(), &dst) == 0) {
    // Copying a file onto itself would truncate it before reading it.
    if (!replace || S_ISDIR(dst.st_mode) || (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
      ::close(in);
      return false;
    }
  }
  // O_EXCL lets the open itself refuse a target that appeared after the stat above, so replace
  // false holds even then.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  // A new target stays private to its owner while it is being filled; fchmod widens it to the
  // source's bits at the end.
  const int out = ::open(to.c_str(), flags, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    // An interrupted read delivered nothing and is repeated; it must be caught before the tests
    // that treat a negative count as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buf, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  // Like the Windows copy: the attributes and the last write time come along.
  struct timespec ts[2]{};
  // The copy's access time is the present moment; only the write time comes from the source.
  ts[0].tv_nsec = UTIME_NOW;
  ts[1] = src.st_mtim;
  // This has to follow the last write, which would set the write time anew. The mask 0777 leaves
  // set-id and sticky bits behind.
  if (ok) ok = ::futimens(out, ts) == 0 && ::fchmod(out, src.st_mode & 0777) == 0;
  // Some file systems report a failed write only at close, so its result decides whether the copy
  // succeeded.
  if (::close(out) != 0) ok = false;
  ::close(in);
  // A copy that failed after the target was opened is removed, so that a partial file is not taken
  // for a whole one.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

bool DeleteFile(const std::string& path) {
  struct stat st{};
  // lstat looks at a link itself, so a link to a folder, or one whose target is gone, can be
  // deleted without touching the target.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool MoveFile(const std::string& from, const std::string& to) {
  struct stat st{};
  // rename would silently replace an existing file, so the target is looked for first; lstat makes
  // even a dangling link count as existing.
  if (from.empty() || to.empty() || ::lstat(to.c_str(), &st) == 0) return false;
  // rename works only within one file system; a move to another fails, and there is no fallback to
  // copying.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

OpenElsewhere FileOpenElsewhere(const std::string& path) {
  if (path.empty()) return OpenElsewhere::Unknown;
  // O_NONBLOCK: when another process holds a lease, the open fails at once
  // instead of waiting for that process to give it up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == EWOULDBLOCK ? OpenElsewhere::Yes : OpenElsewhere::Unknown;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return OpenElsewhere::Unknown;
  }
  // Stays Unknown when the lease is refused for another reason than an open file, such as lack of
  // support or of ownership.
  OpenElsewhere answer = OpenElsewhere::Unknown;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    answer = OpenElsewhere::No;
  } else if (errno == EAGAIN || errno == EBUSY) {
    answer = OpenElsewhere::Yes;
  }
  ::close(fd);
  return answer;
}

unsigned NewFileMode() {
  // Read where the kernel shows it, so that the process's umask is never
  // changed, not even for a moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // For "Umask:\t0022" the parse starts after the six characters of the label, skips the tab and
    // reads octal 022; 0666 & ~022 is 0644.
    if (line.rfind("Umask:", 0) == 0) return 0666u & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  // Used when no such line was found. umask returns the old mask only by setting a new one, so the
  // old one is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

bool SetNewFileMode(const std::string& path) {
  return !path.empty() && ::chmod(path.c_str(), static_cast<mode_t>(NewFileMode())) == 0;
}

std::string MakeTempFile(const std::string& folder, const std::string& prefix) {
  if (folder.empty()) return "";
  std::string tmpl = WithFinalSep(folder) + prefix + "XXXXXX";
  // mkostemp replaces the six X's in tmpl itself and creates the file, so the name returned is
  // already taken on disk and the caller has to delete the file.
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return "";
  ::close(fd);
  return tmpl;
}

// ---- folders

bool CreateFolder(const std::string& path) {
  return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveFolder(const std::string& path) {
  return !path.empty() && ::rmdir(path.c_str()) == 0;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  const std::string base = WithFinalSep(folder);
  std::vector<FolderEntry> entries;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = base + name;
    struct stat st{};
    // A link whose target is gone fails stat and is listed by its own lstat data; an entry removed
    // since readdir fails both and is left out.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    FolderEntry fe;
    fe.name = name;
    fe.attributes = AttributesOf(full, st);
    fe.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    fe.lastWrite = TimespecToFileTime(st.st_mtim);
    entries.push_back(std::move(fe));
  }
  ::closedir(dir);
  // readdir gives no useful order. The comparison is by bytes, so capitals come before small
  // letters whatever the locale.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::string CurrentFolder() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) return "";
    // ERANGE means that the path is longer than the buffer, so it doubles until the path fits.
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentFolder(const std::string& folder) {
  return !folder.empty() && ::chdir(folder.c_str()) == 0;
}

// ---- paths

std::string FullPath(const std::string& path) {
  if (path.empty()) return "";
  std::string whole = path[0] == kSep ? path : WithFinalSep(CurrentFolder()) + path;
  std::vector<std::string> parts;
  std::size_t i = 0;
  // i may equal the size once, after a final separator; that empty last part is ignored, and i
  // then passes the size and ends the loop.
  while (i <= whole.size()) {
    std::size_t j = whole.find(kSep, i);
    if (j == std::string::npos) j = whole.size();
    const std::string part = whole.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to take off, so "/.." stays "/". A level is removed by name
      // alone, even if it is a symbolic link.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += kSep + p;
  if (out.empty()) return std::string(1, kSep);
  // A path written as a folder keeps a final separator: "/a/b/.." folds to "/a" and comes out as
  // "/a/".
  const std::string last = BaseName(path);
  if (path.back() == kSep || last == "." || last == "..") out += kSep;
  return out;
}

std::string ProgramPath(const std::string& token) {
  if (token.empty()) return "";
  if (token.find(kSep) != std::string::npos) return FullPath(token);
  const std::string pathList = EnvOr("PATH", "/usr/local/bin:/usr/bin:/bin");
  std::size_t i = 0;
  while (i <= pathList.size()) {
    std::size_t j = pathList.find(':', i);
    if (j == std::string::npos) j = pathList.size();
    std::string dir = pathList.substr(i, j - i);
    if (dir.empty()) dir.push_back('.');  // an empty entry means the current folder
    std::string candidate = WithFinalSep(dir);
    candidate.append(token);
    struct stat st{};
    // The regular-file test matters because the execute bit on a folder only means that it may be
    // entered.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return FullPath(candidate);
    i = j + 1;
  }
  return FullPath(token);
}

// ---- the environment

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // Unlike EnvOr, this keeps a variable set to the empty string apart from an unset one.
  return v ? std::optional<std::string>(v) : std::nullopt;
}

bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  return (value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) == 0;
}

// ---- places

std::string SystemTempFolder() { return WithFinalSep(EnvOr("TMPDIR", "/tmp")); }

std::string WindowsFolder() {
  const char* v = std::getenv("QLX_WINDOWS_DIR");
  if (v && *v) return WithFinalSep(v);
  return HomeFolder() + ".local/bin/";
}

std::string HomeFolder() {
  const char* v = std::getenv("HOME");
  if (v && *v) return WithFinalSep(v);
  std::vector<char> buf(16384);
  struct passwd pw{};
  struct passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, leaving found null. The fields point
  // into buf, so the result has to be a copy.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return WithFinalSep(found->pw_dir);
  return "/";
}

std::optional<std::string> UserName() {
  std::vector<char> buf(16384);
  struct passwd pw{};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return std::string(found->pw_name);
  const char* user = std::getenv("USER");
  if (user && *user) return std::string(user);
  return std::nullopt;
}

bool FolderWritable(const std::string& folder) {
  // Creating a file needs both write and search permission on the folder.
  return FolderExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string XdgDataHome() {
  const char* v = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored and the default used; so is an empty one, whose first character is
  // the terminator.
  if (v && *v == kSep) {
    std::string s = v;
    while (s.size() > 1 && s.back() == kSep) s.pop_back();
    return s;
  }
  return HomeFolder() + ".local/share";
}

std::string XdgStateHome() {
  const char* v = std::getenv("XDG_STATE_HOME");
  if (v && *v == kSep) {
    std::string s = v;
    while (s.size() > 1 && s.back() == kSep) s.pop_back();
    return s;
  }
  return HomeFolder() + ".local/state";
}

std::string DefaultTestFolder() { return HomeFolder() + "QLXtest/"; }

// A per-user installation: programs of the user's own below the home folder.
std::string ProgramFilesFolder() { return HomeFolder() + ".local/opt/"; }

// Replacing is a rename over the name, and deleting unlinks it; neither is
// refused for a file that a process has open or runs.
bool FileInUse(const std::string&) { return false; }

std::string PerUserFolder(const std::string& homeDir, const std::string& user) {
  // homeDir may come without its final separator. The folder is only named here, not created.
  if (!homeDir.empty() && FolderWritable(homeDir)) return WithFinalSep(homeDir) + user + kSep;
  return XdgDataHome() + "/quillseal/" + user + kSep;
}

}  // namespace qlx::platform
