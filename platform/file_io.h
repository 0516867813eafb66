// Open files by descriptor, for the code that copies, replaces and checks
// files itself: the signed-file engine, the Trusted List's saves, qlcheck's
// outputs. On POSIX these are the system's descriptors; on Windows they are
// the C runtime's, opened through the W functions (UTF-8 paths inside,
// UTF-16 at the call), always in binary mode and never inherited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/files.h"

namespace qlx::platform {

// What a file is, for deciding whether two names or descriptors are one file
// and whether a path may be read or replaced.
struct FileInfo {
  std::uint64_t device = 0;  // the device / the volume's serial number
  std::uint64_t id = 0;      // the inode / the file index
  bool regular = false;      // a plain file (no folder, FIFO, device or socket)
  bool folder = false;
  bool link = false;         // a symbolic link itself (only from FileInfoOfLink)
  bool writable = true;      // the owner may write it (not read-only)
  std::int64_t size = 0;
  std::uint64_t lastWrite = 0;  // FILETIME ticks (100 ns since 1601)
};
bool FileInfoOf(const std::string& path, FileInfo* info);      // follows links
bool FileInfoOfLink(const std::string& path, FileInfo* info);  // the link itself
bool FileInfoOfDescriptor(int fd, FileInfo* info);
inline bool SameFile(const FileInfo& a, const FileInfo& b) { return a.device == b.device && a.id == b.id; }

enum class OpenFor {
  Read,             // reading; never waits (for a FIFO's writer, say)
  WriteTruncate,    // writing, created when missing, emptied when present
  WriteNew,         // writing, created; fails (EEXIST) when present
  WriteExisting,    // writing an existing file as it is; not through a link
  // Reading a file that the caller refuses unless it is a regular one: as
  // Read, but on POSIX the descriptor keeps O_NONBLOCK (reads of a regular
  // file ignore it; SetBlocking takes it away), which saves two calls a file.
  ReadRegularOnly,
};
// A descriptor, or -1 with errno set.
int OpenFile(const std::string& path, OpenFor how);
// Takes O_NONBLOCK away from a descriptor (nothing on Windows).
void SetBlocking(int fd);

// Gives the calling thread a table of open descriptors of its own, a copy of
// the process's (Linux: unshare(CLONE_FILES)), so that threads that each open
// and close many files do not contend for the one table's lock. What the
// thread opens afterwards exists for it alone (also under /proc/self/fd,
// which shows the process's table) and goes when it ends; descriptors the
// process opens later are not in its copy. False where there is no such
// thing (nothing changed).
bool UsePrivateDescriptorTable();

// A folder held open so that the files in it are opened by their names
// alone: the system does not walk the folder's whole path for each (POSIX: a
// descriptor of the folder, openat; Windows: its path). Not copyable.
class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle() { Close(); }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // `path`, with or without its final separator; false with errno set.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  // As OpenFile(path + name, how) for a plain `name` (no separator).
  int OpenFile(const std::string& name, OpenFor how) const;

 private:
  bool open_ = false;
  int fd_ = -1;       // POSIX
  std::string path_;  // Windows, with its final separator
};
bool CloseFile(int fd);  // false when the close reports a failed write
// std::fopen for a UTF-8 path (on Windows through _wfopen: the narrow
// fopen would take the ANSI code page); the same modes.
std::FILE* OpenStream(const std::string& path, const char* mode);
// A stdio stream over an open descriptor ("rb", "wb"); null on failure (the
// descriptor is then still open).
std::FILE* StreamOf(int fd, const char* mode);
int DescriptorOf(std::FILE* f);
// A read-only stream over `size` bytes at `bytes` (which must outlive it):
// reads end at their end, a seek anywhere from 0 on succeeds, as in a file.
// Null where the C library has no such stream (Windows): the caller then
// reads the file through a stream of its own.
std::FILE* MemoryStream(const char* bytes, std::int64_t size);
// Moves a stream to `offset` from the start (or, with `fromEnd`, from its
// end), beyond 2 GiB too; false on failure. The end-of-file mark is cleared.
bool SeekStream(std::FILE* f, std::int64_t offset, bool fromEnd = false);
// A stream's position; -1 when it has none (a pipe).
std::int64_t StreamPosition(std::FILE* f);

// The system's own copy between two files (copy_file_range), from `*inOffset`
// (moved on) to the output's position: bytes copied, 0 at the input's end,
// -1 with errno (ENOSYS where there is none, as on Windows).
long long KernelCopy(int inFd, std::int64_t* inOffset, int outFd, std::size_t size);
// Reads up to `size` bytes at the descriptor's position and moves it on
// (also a pipe or FIFO, which has no offsets); an interrupted read is
// resumed. Bytes read, 0 at the end, -1 with errno on a failure.
long long ReadSome(int fd, void* buffer, std::size_t size);
// Whether a write's errno says the disk (or the user's quota) is full.
bool IsOutOfSpace(int error);
// Writes everything at the current position; 0, or the errno of the failure.
int WriteAll(int fd, const void* data, std::size_t size);
bool TruncateFile(int fd, std::int64_t size);
// The data on the disk before this returns (fsync / FlushFileBuffers).
bool SyncFile(int fd);
// Gives the file the permission bits `mode` (POSIX; on Windows a file's
// access is its folder's inherited security, left as it is).
bool SetFileMode(int fd, unsigned mode);
// The permission bits of `path`, or those a new file gets when it is missing.
unsigned FileModeOr(const std::string& path);
// Creates a new file from `pattern`, whose last six characters are
// "XXXXXX" and are replaced to make a name nobody has; its descriptor (for
// writing), or -1 with errno set. The owner alone may read it on POSIX.
int CreateUniqueFile(std::string* pattern);

// Writes everything at `offset`, whatever the file position: 0, or the
// errno of the failure.
int WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset);
// Sets the last-access and last-write times (FILETIME ticks) of an open file.
bool SetDescriptorTimes(int fd, std::uint64_t lastAccess, std::uint64_t lastWrite);

// The path with every symbolic link (reparse point) on it resolved and "."
// and ".." folded: realpath, or GetFinalPathNameByHandleW without its
// "\\?\" prefix. "" with errno set when it cannot be resolved (a missing
// level, a dangling link).
std::string ResolvedPath(const std::string& path);

// A name of one or more levels ("/" or "\\" between them) that this system
// would not take as a plain file name of its own: on Windows a stream (":"),
// a device (CON, NUL, COM1 ...) or a level ending in a dot or a blank (which
// Windows drops, so that it would name another file). Never on POSIX.
bool ForeignName(const std::string& relative);

// Whether `name` is one file name that this system makes as it is, in the
// folder it is put in: not empty, "." or "..", no separator ("/"; on
// Windows "\\" too) and no NUL; on Windows also no control byte, none of
// < > : " | ? *, no device (CON, NUL, COM1 ...) and no final dot or blank.
bool PlainFileName(const std::string& name);

// Whether a program without special rights makes symbolic links here (not
// on Windows, where that takes a privilege or developer mode).
#ifdef _WIN32
inline constexpr bool kMakesSymbolicLinks = false;
#else
inline constexpr bool kMakesSymbolicLinks = true;
#endif
// Makes the symbolic link `path` to `target`, and gives the link itself
// (never what it points to) the times when they are given: 0, or the errno
// of the failure (ENOSYS where kMakesSymbolicLinks is false).
int MakeSymbolicLink(const std::string& target, const std::string& path, const std::uint64_t* lastAccess,
                     const std::uint64_t* lastWrite);

// Puts `from` in the place of `to` in one step, `to` replaced when present:
// rename, or MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH. Data should have been synced first.
bool ReplaceFile(const std::string& from, const std::string& to);
// Gives `from` the name `to` only when `to` does not exist: 0, or the errno
// of the failure (EEXIST when `to` is taken).
int RenameNoReplace(const std::string& from, const std::string& to);
// Makes a rename in `folder` durable where the system needs that (fsync of
// the folder on POSIX; nothing to do on Windows).
void SyncFolder(const std::string& folder);

// An exclusive lock held for the object's lifetime, for writers that must
// take turns: flock on `path` (an existing folder or file; not held when it
// is missing). On Windows, where a folder cannot be locked, a named mutex of
// the user's session stands for `path` (its full name, ignoring case), so
// that no lock file is left in the user's folder.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::string& path);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  bool held() const { return fd_ >= 0 || handle_ != nullptr; }

 private:
  int fd_ = -1;
  void* handle_ = nullptr;  // Windows: the mutex
};

// The calendar fields of a time in UTC; false when it cannot be shown.
bool UtcCalendar(std::int64_t unixSeconds, std::tm* out);
// The seconds since 1970 of calendar fields taken as UTC (timegm).
std::int64_t UtcSecondsOf(const std::tm& fields);
// Sets the last-write time of an open file to whole seconds since 1970;
// the last-access time stays.
bool SetLastWriteTime(int fd, std::int64_t unixSeconds);

// A folder held open, to make what is inside it by names relative to it,
// never through a symbolic link: on POSIX by its descriptor (the *at calls),
// so that a link put in place of the folder later is not followed; on
// Windows by its full path, every level checked for a reparse point, and a
// name that Windows would take as a stream (":") or a device refused.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& path);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  bool valid() const { return fd_ >= 0 || !path_.empty(); }
  // Makes the folder `relative` when missing (its levels above must exist).
  // 0 when it is there; otherwise the errno of the failure: with
  // `refuseLinks` also ELOOP when it is a symbolic link and ENOTDIR when it
  // is something other than a folder; EINVAL for a name the system would
  // take as something else.
  int MakeFolder(const std::string& relative, bool refuseLinks);
  // Removes the file `relative` (a link itself, not what it leads to); true
  // when it is gone (also when missing), else false with errno (EISDIR for
  // a folder).
  bool RemoveFile(const std::string& relative);
  // Creates the new file `relative` for writing, not through a link: its
  // descriptor, or -1 with errno (EEXIST when anything has the name).
  int CreateNewFile(const std::string& relative);
  // Bytes this user may still use there, and the allocation unit; false
  // when unknown.
  bool FreeSpace(std::uint64_t* available, std::uint64_t* block) const;

 private:
  int fd_ = -1;       // POSIX
  std::string path_;  // Windows, with a final separator
};

}  // namespace qlx::platform
