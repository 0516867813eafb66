/*
 * Wraps POSIX file calls behind a small portable interface: file information, opening, reading,
 * writing, renaming, locking, times and links. Failures come back in two styles: calls that yield
 * a descriptor, count or bool leave the reason in errno, while those such as WriteAll and
 * RenameNoReplace return the error number itself, 0 meaning success. The path and folder opens
 * meet in OpenAt, which turns an OpenFor into open flags. FolderHandle and OpenFolder hold a
 * folder descriptor and resolve relative names against it, so a folder renamed meanwhile is still
 * the one used.
 */
#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/file_io.h"

// Offsets are 64-bit everywhere: files beyond 2 GiB are read like any other.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");

namespace qlx::platform {
namespace {

void Fill(const struct stat& st, FileInfo* info) {
  info->device = static_cast<std::uint64_t>(st.st_dev);
  info->id = static_cast<std::uint64_t>(st.st_ino);
  info->regular = S_ISREG(st.st_mode);
  info->folder = S_ISDIR(st.st_mode);
  info->link = S_ISLNK(st.st_mode);
  // This is the owner's write bit, not a test of whether this process may write.
  info->writable = (st.st_mode & S_IWUSR) != 0;
  info->size = static_cast<std::int64_t>(st.st_size);
  info->lastWrite = TimespecToFileTime(st.st_mtim);
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and just
// O_NONBLOCK is masked out. If they can't be read, nothing is changed.
void ClearNonBlocking(int fd) {
  if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

}  // namespace

bool FileInfoOf(const std::string& path, FileInfo* info) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  Fill(st, info);
  return true;
}

// lstat describes the link itself, so link can come out true here; stat in FileInfoOf follows it
// to its target.
bool FileInfoOfLink(const std::string& path, FileInfo* info) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool FileInfoOfDescriptor(int fd, FileInfo* info) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  Fill(st, info);
  return true;
}

namespace {

int OpenAt(int folderFd, const char* path, OpenFor how) {
  int fd = -1;
  switch (how) {
    case OpenFor::Read:
    case OpenFor::ReadRegularOnly:
      // O_NONBLOCK: the open does not wait for a FIFO's writer; reads of a
      // regular file never block, so the flag goes again afterwards.
      fd = ::openat(folderFd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      break;
    case OpenFor::WriteTruncate:
      fd = ::openat(folderFd, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      break;
    // O_EXCL makes a taken name fail with EEXIST, a link at that name included.
    case OpenFor::WriteNew:
      fd = ::openat(folderFd, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      break;
    case OpenFor::WriteExisting:
      // No O_CREAT and no O_TRUNC: the file must exist and keeps its contents. O_NOFOLLOW refuses
      // a link as the last part of the path.
      fd = ::openat(folderFd, path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      break;
  }
  // ReadRegularOnly is left non-blocking on purpose of the caller's check: the flag stays until
  // SetBlocking is called on the descriptor.
  if (fd >= 0 && (how == OpenFor::Read || how == OpenFor::WriteExisting)) ClearNonBlocking(fd);
  return fd;
}

}  // namespace

int OpenFile(const std::string& path, OpenFor how) { return OpenAt(AT_FDCWD, path.c_str(), how); }

void SetBlocking(int fd) { ClearNonBlocking(fd); }

bool UsePrivateDescriptorTable() {
#ifdef __linux__
  // Gives the calling thread its own copy of the descriptor table. Descriptors opened after this
  // are unknown to the other threads, so they must be used and closed on this one.
  return ::unshare(CLONE_FILES) == 0;
#else
  return false;
#endif
}

bool FolderHandle::Open(const std::string& path) {
  // Closing first lets one object be opened again without leaking the earlier descriptor.
  Close();
  fd_ = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  open_ = fd_ >= 0;
  return open_;
}

void FolderHandle::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  open_ = false;
}

int FolderHandle::OpenFile(const std::string& name, OpenFor how) const {
  if (!open_ || name.empty()) {
    errno = open_ ? ENOENT : EBADF;
    return -1;
  }
  return OpenAt(fd_, name.c_str(), how);
}

// A failed close is not repeated: on Linux the number is already free by then, and a second close
// could hit a descriptor another thread has just opened.
bool CloseFile(int fd) { return ::close(fd) == 0; }

std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// On success the stream owns fd and fclose closes it; on failure fd still belongs to the caller.
std::FILE* StreamOf(int fd, const char* mode) { return ::fdopen(fd, mode); }

namespace {

// State behind a MemoryStream. The bytes are borrowed, so they must outlive the stream.
struct MemoryCookie {
  const char* bytes;
  std::int64_t size;
  std::int64_t pos = 0;
};

ssize_t MemoryRead(void* cookie, char* buf, std::size_t n) {
  auto* m = static_cast<MemoryCookie*>(cookie);
  if (m->pos >= m->size) return 0;
  // Hands out what is left at most: with size 10 and pos 8, a request for 4096 gives 2 bytes, and
  // the next call returns 0 for the end.
  const std::size_t got = std::min(n, static_cast<std::size_t>(m->size - m->pos));
  std::memcpy(buf, m->bytes + m->pos, got);
  m->pos += static_cast<std::int64_t>(got);
  return static_cast<ssize_t>(got);
}

int MemorySeek(void* cookie, off64_t* offset, int whence) {
  auto* m = static_cast<MemoryCookie*>(cookie);
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
  // Refuses a position before the start without computing it. From the end of 100 bytes, -20 gives
  // 80, while -120 is below -100 and fails. Going past the end is allowed; MemoryRead then reports
  // the end.
  if (*offset < -base) {
    errno = EINVAL;
    return -1;
  }
  // The new position must also go back through offset, as fopencookie expects.
  m->pos = base + *offset;
  *offset = m->pos;
  return 0;
}

int MemoryClose(void* cookie) {
  delete static_cast<MemoryCookie*>(cookie);
  return 0;
}

}  // namespace

std::FILE* MemoryStream(const char* bytes, std::int64_t size) {
  auto* cookie = new MemoryCookie{bytes, size};
  // The stream takes over the cookie and MemoryClose deletes it at fclose. If no stream comes
  // about, that never runs, hence the delete below.
  std::FILE* f = ::fopencookie(cookie, "rb", cookie_io_functions_t{MemoryRead, nullptr, MemorySeek, MemoryClose});
  if (!f) delete cookie;
  return f;
}

int DescriptorOf(std::FILE* f) { return ::fileno(f); }

bool SeekStream(std::FILE* f, std::int64_t offset, bool fromEnd) {
  return ::fseeko(f, static_cast<off_t>(offset), fromEnd ? SEEK_END : SEEK_SET) == 0;
}

std::int64_t StreamPosition(std::FILE* f) { return ::ftello(f); }

// Repeats pread until size bytes are in or the file ends, so a count below size means the end was
// reached. The descriptor's own position does not move. An error gives -1 even if earlier rounds
// had read something.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

// One read, repeated just when a signal interrupts it; fewer bytes than asked for is a normal
// result, 0 is the end.
long long ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long KernelCopy(int inFd, std::int64_t* inOffset, int outFd, std::size_t size) {
  off_t in = static_cast<off_t>(*inOffset);
  // The input is read at in, leaving inFd's position alone, whereas the null output offset makes
  // the kernel write at outFd's position and advance it.
  const ssize_t n = ::copy_file_range(inFd, &in, outFd, nullptr, size, 0);
  if (n > 0) *inOffset = in;
  return n;
}

bool IsOutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

int WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = ::write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    // A write that takes nothing would keep this loop going forever, so it counts as an I/O error.
    if (w == 0) return EIO;
    p += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

bool TruncateFile(int fd, std::int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool SyncFile(int fd) { return ::fsync(fd) == 0; }

bool SetFileMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; }

unsigned FileModeOr(const std::string& path) {
  struct stat st {};
  // The mask drops the file type and keeps the permission and special bits: 0100644 becomes 0644.
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  return NewFileMode();
}

// The pattern must end in XXXXXX; mkostemp overwrites these in place, so afterwards the string
// holds the name of the created file.
int CreateUniqueFile(std::string* pattern) { return ::mkostemp(pattern->data(), O_CLOEXEC); }

bool ReplaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Other errors, EEXIST among them, are final answers; these two say the operation is not
  // supported and lead to the link and unlink below.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a new link fails as well
  // when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Flushes the folder's entries, so that a rename or a new name in it lasts through a crash. Best
// effort: failures are not reported.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

ExclusiveLock::ExclusiveLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  // Waits until other holders let go. When locking fails for good, fd_ goes back to -1 and the
  // object holds no lock.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

ExclusiveLock::~ExclusiveLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

std::int64_t UtcSecondsOf(const std::tm& fields) {
  // timegm normalizes the struct it is given, so it works on a copy.
  std::tm copy = fields;
  return static_cast<std::int64_t>(::timegm(&copy));
}

bool SetLastWriteTime(int fd, std::int64_t unixSeconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the last-access time stays
  times[1].tv_sec = static_cast<time_t>(unixSeconds);
  times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0;
}

OpenFolder::OpenFolder(const std::string& path) {
  fd_ = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenFolder::MakeFolder(const std::string& relative, bool refuseLinks) {
  // EEXIST may mean a folder, a file or a link; with refuseLinks the look below sorts them out.
  if (::mkdirat(fd_, relative.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  if (!refuseLinks) return 0;
  struct stat st {};
  if (::fstatat(fd_, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool OpenFolder::RemoveFile(const std::string& relative) {
  // A file that is already gone counts as removed.
  return ::unlinkat(fd_, relative.c_str(), 0) == 0 || errno == ENOENT;
}

int OpenFolder::CreateNewFile(const std::string& relative) {
  return ::openat(fd_, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
// give 4096000 bytes.
bool OpenFolder::FreeSpace(std::uint64_t* available, std::uint64_t* block) const {
  struct statvfs fsInfo;
  if (::fstatvfs(fd_, &fsInfo) != 0) return false;
  *block = fsInfo.f_frsize ? fsInfo.f_frsize : 4096;
  *available = static_cast<std::uint64_t>(fsInfo.f_bavail) * *block;
  return true;
}

bool UtcCalendar(std::int64_t unixSeconds, std::tm* out) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  return ::gmtime_r(&t, out) != nullptr;
}

int WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    p += w;
    size -= static_cast<std::size_t>(w);
    offset += w;
  }
  return 0;
}

bool SetDescriptorTimes(int fd, std::uint64_t lastAccess, std::uint64_t lastWrite) {
  struct timespec ts[2];
  // Both times are converted before either is set, so a value that can't be converted leaves the
  // file untouched.
  if (!FileTimeToTimespec(lastAccess, &ts[0]) || !FileTimeToTimespec(lastWrite, &ts[1])) return false;
  return ::futimens(fd, ts) == 0;
}

std::string ResolvedPath(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return "";
  }
  // With a null buffer realpath allocates the result, which is freed after the copy.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return "";
  std::string s(r);
  std::free(r);
  return s;
}

bool ForeignName(const std::string&) { return false; }

bool PlainFileName(const std::string& name) {
  // The explicit length 2 keeps the NUL in the set; without it the literal would end at the slash.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

int MakeSymbolicLink(const std::string& target, const std::string& path, const std::uint64_t* lastAccess,
                     const std::uint64_t* lastWrite) {
  if (::symlink(target.c_str(), path.c_str()) != 0) return errno;
  // Times are set when both are given, on the link and not its target. A failure there is ignored,
  // since the link itself exists.
  if (lastAccess && lastWrite) {
    struct timespec ts[2];
    if (FileTimeToTimespec(*lastAccess, &ts[0]) && FileTimeToTimespec(*lastWrite, &ts[1]))
      ::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW);
  }
  return 0;
}

}  // namespace qlx::platform
