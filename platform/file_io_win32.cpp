/*
 * Provides the same file interface on Windows, using Win32 calls underneath and C runtime
 * descriptors and errno values towards the caller. HandleOf gets from a descriptor to its handle,
 * Descriptor goes the other way and hands over ownership, and ErrnoOf translates error codes.
 * FolderHandle and OpenFolder keep a path ending in a separator rather than an open folder, and
 * put names behind it. OpenFolder therefore checks names with ForeignLevel and looks for links
 * level by level with NoLinkOnTheWay. Services with no counterpart here answer with a fixed
 * result, such as ENOSYS from KernelCopy or null from MemoryStream.
 */
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace qlx::platform {
namespace {

// Lets others read, write, rename or delete the file while it is open here, which is close to how
// POSIX opens behave.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Callers compare the result with POSIX numbers: CreateUniqueFile, for one, tries another name
// just on EEXIST. Codes not listed become EIO.
int ErrnoOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

bool InfoOfHandle(HANDLE h, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!GetFileInformationByHandle(h, &bh)) return false;
  info->device = bh.dwVolumeSerialNumber;
  // The index comes in two 32-bit halves; the high one is widened before the shift, or its bits
  // would be lost. High 1 and low 5 give 4294967301. The size below is put together the same way.
  info->id = (static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
  info->folder = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Any reparse point counts as a link. It shows up when the handle was opened with
  // FILE_FLAG_OPEN_REPARSE_POINT; otherwise the handle leads to the target.
  info->link = (bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info->regular = !info->folder && GetFileType(h) == FILE_TYPE_DISK;
  info->writable = (bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  info->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow);
  info->lastWrite = win32::Ticks(bh.ftLastWriteTime);
  return true;
}

bool InfoOfPath(const std::string& path, DWORD flags, FileInfo* info) {
  if (path.empty()) return false;
  // FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileW to open a folder. Asking for attributes
  // alone also works on files that others hold without sharing.
  win32::Handle h(CreateFileW(win32::FilePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (h.valid() && InfoOfHandle(h.get(), info)) return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

// A negative descriptor is caught here, before it can reach the runtime's parameter check.
HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A Windows handle as a C runtime descriptor; -1 with errno set (EISDIR
// for a folder, which Windows refuses as "access denied").
int Descriptor(HANDLE h, int flags, const std::string& path) {
  if (h == INVALID_HANDLE_VALUE) {
    // Saved first, because the calls made by FolderExists may replace the thread's last error.
    const DWORD err = GetLastError();
    errno = err == ERROR_ACCESS_DENIED && FolderExists(path) ? EISDIR : ErrnoOf(err);
    return -1;
  }
  // From here on the descriptor owns the handle and _close closes both, so on failure the handle
  // has to be closed by hand. _O_BINARY keeps the runtime from translating line ends.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

}  // namespace

bool FileInfoOf(const std::string& path, FileInfo* info) { return InfoOfPath(path, 0, info); }

bool FileInfoOfLink(const std::string& path, FileInfo* info) {
  return InfoOfPath(path, FILE_FLAG_OPEN_REPARSE_POINT, info);
}

bool FileInfoOfDescriptor(int fd, FileInfo* info) {
  const HANDLE h = HandleOf(fd);
  return h != INVALID_HANDLE_VALUE && InfoOfHandle(h, info);
}

int OpenFile(const std::string& path, OpenFor how) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  const std::wstring w = win32::FilePath(path);
  switch (how) {
    case OpenFor::Read:
    // Both kinds of read open alike here; a caller that wants regular files has to check the
    // descriptor's FileInfo.
    case OpenFor::ReadRegularOnly:
      return Descriptor(CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr), _O_RDONLY, path);
    case OpenFor::WriteTruncate: {
      // OPEN_ALWAYS and then emptied: an existing file keeps its attributes,
      // as with O_TRUNC.
      HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      // A fresh handle stands at position 0, so setting the end there empties the file. On failure
      // the error is kept across CloseHandle and put back, since Descriptor reads it from
      // GetLastError.
      if (h != INVALID_HANDLE_VALUE && !SetEndOfFile(h)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        SetLastError(err);
        h = INVALID_HANDLE_VALUE;
      }
      return Descriptor(h, _O_WRONLY, path);
    }
    case OpenFor::WriteNew:
      return Descriptor(CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr), _O_WRONLY, path);
    // Opens a link itself rather than its target. As with the other write opens, FILE_SHARE_WRITE
    // is missing, so a second writer is refused while this one is open.
    case OpenFor::WriteExisting:
      return Descriptor(CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr), _O_WRONLY, path);
  }
  // Reached just by a value outside the enumeration.
  errno = EINVAL;
  return -1;
}

bool CloseFile(int fd) { return _close(fd) == 0; }

// The opens here set no non-blocking mode, so there is nothing to undo.
void SetBlocking(int) {}

bool UsePrivateDescriptorTable() { return false; }

bool FolderHandle::Open(const std::string& path) {
  Close();
  FileInfo info;
  if (!FileInfoOf(path.empty() ? std::string(".") : path, &info)) return false;
  if (!info.folder) {
    errno = ENOTDIR;
    return false;
  }
  path_ = path.empty() ? std::string(".\\") : path;
  // The separator is added once so that OpenFile can simply append a name: "data" becomes "data\",
  // while "data/" stays as it is.
  if (path_.back() != '\\' && path_.back() != '/') path_ += '\\';
  open_ = true;
  return true;
}

void FolderHandle::Close() {
  path_.clear();
  open_ = false;
}

int FolderHandle::OpenFile(const std::string& name, OpenFor how) const {
  if (!open_ || name.empty()) {
    errno = open_ ? ENOENT : EBADF;
    return -1;
  }
  // The qualified name is needed: inside the class, plain OpenFile would find the member function.
  return qlx::platform::OpenFile(path_ + name, how);
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  std::string m = mode;
  // Without an "x" the runtime opens the file itself. With one, "wx" is cut to "w" and CREATE_NEW
  // does the exclusive part, failing with EEXIST when the name is taken.
  const std::size_t x = m.find('x');
  if (x == std::string::npos) return _wfopen(win32::FilePath(path).c_str(), win32::Widen(m).c_str());
  // "x" (fail when the file exists) is not the runtime's: made here.
  m.erase(x, 1);
  // Opened for reading and writing, so that the handle also suits a mode with "+".
  const int fd = Descriptor(CreateFileW(win32::FilePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr),
                            _O_RDWR, path);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, m.c_str());
  // The stream never took the descriptor over, so it is closed here, and the handle with it.
  if (!f) _close(fd);
  return f;
}

// As on POSIX, a successful stream owns fd; after a failure the caller still has to close it.
std::FILE* StreamOf(int fd, const char* mode) { return _fdopen(fd, mode); }

// There is no such stream here: a caller must be ready for null and reach the bytes another way.
std::FILE* MemoryStream(const char*, std::int64_t) { return nullptr; }

int DescriptorOf(std::FILE* f) { return _fileno(f); }

bool SeekStream(std::FILE* f, std::int64_t offset, bool fromEnd) {
  // The runtime's 64-bit seek leaves the end-of-file mark as it was (and
  // sets it at the end), unlike a seek by the C standard: clear it, keeping
  // a read error that came before.
  const bool failedBefore = std::ferror(f) != 0;
  if (_fseeki64(f, offset, fromEnd ? SEEK_END : SEEK_SET) != 0) return false;
  // clearerr drops both marks at once, so after an earlier error the end-of-file mark stays set
  // too.
  if (!failedBefore) std::clearerr(f);
  return true;
}

std::int64_t StreamPosition(std::FILE* f) {
  // A pipe or a console has no position, whatever the runtime would answer.
  const int fd = _fileno(f);
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return -1;
  return _ftelli64(f);
}

// One read of at most 1 GiB; the count, 0 at the end, -1 with errno.
static long long ReadOnce(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || offset < 0) {
    errno = EBADF;
    return -1;
  }
  // A handle of its own, with its own file position: a read at an offset
  // through the descriptor's handle would move the position that a stream
  // on it relies on.
  win32::Handle own(ReOpenFile(h, GENERIC_READ, kShareAll, 0));
  // The reopen asks for read access and is checked against the sharing of handles already open, so
  // it can fail although the descriptor itself is fine.
  if (!own.valid()) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  OVERLAPPED at{};
  // The offset travels as two 32-bit halves: 5 GiB is 0x140000000, giving Offset 0x40000000 and
  // OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  // A DWORD can't hold every size_t, so one call is limited to 1 GiB; ReadAt asks again for the
  // rest.
  const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(own.get(), buffer, want, &got, &at)) {
    const DWORD err = GetLastError();
    // With an explicit offset, reading at or past the end is reported as this error and not as a
    // count of 0.
    if (err == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoOf(err);
    return -1;
  }
  return got;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // Both the buffer and the offset move on by what has arrived. A 2.5 GiB request thus takes at
    // least three rounds: 1 GiB, 1 GiB and the rest.
    const long long n = ReadOnce(fd, static_cast<char*>(buffer) + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

long long ReadSome(int fd, void* buffer, std::size_t size) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  // Reads through the descriptor's own handle and moves its position, unlike ReadAt; that is also
  // what makes it work on pipes.
  if (!ReadFile(h, buffer, want, &got, nullptr)) {
    const DWORD err = GetLastError();
    // A pipe whose writer has gone has reached its end.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoOf(err);
    return -1;
  }
  return got;
}

long long KernelCopy(int, std::int64_t*, int, std::size_t) {
  // Tells the caller that the kernel can't do the copy, so it has to read and write the data
  // itself.
  errno = ENOSYS;
  return -1;
}

bool IsOutOfSpace(int error) { return error == ENOSPC; }

int WriteAll(int fd, const void* data, std::size_t size) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD wrote = 0;
    if (!WriteFile(h, p, want, &wrote, nullptr)) return ErrnoOf(GetLastError());
    // Success with nothing written would repeat forever, so it ends as an I/O error.
    if (wrote == 0) return EIO;
    p += wrote;
    size -= wrote;
  }
  return 0;
}

// _chsize_s can lengthen a file as well as cut it; it returns 0 on success.
bool TruncateFile(int fd, std::int64_t size) { return _chsize_s(fd, size) == 0; }

bool SyncFile(int fd) {
  const HANDLE h = HandleOf(fd);
  if (h != INVALID_HANDLE_VALUE && FlushFileBuffers(h)) return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

// Reports success without doing anything, so shared code that sets a mode does not fail here.
bool SetFileMode(int, unsigned) { return true; }

unsigned FileModeOr(const std::string&) { return NewFileMode(); }

int CreateUniqueFile(std::string* pattern) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Same contract as mkostemp: the last six characters must be X and are replaced in place,
  // leaving the created file's name in pattern.
  if (pattern->size() < 6 || pattern->compare(pattern->size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  // The thread id goes into the upper half, so two threads that read the same counter value still
  // start from different states.
  std::uint64_t x = static_cast<std::uint64_t>(seed.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentThreadId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern->size() - 6; i < pattern->size(); ++i) {
      // x carries over from one character and one attempt to the next, so a retry gets a new name.
      // The character is taken from the high bits, as the low bits of such a generator repeat
      // after short periods; the size less 1 leaves out the closing NUL.
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      (*pattern)[i] = kChars[(x >> 33) % (sizeof kChars - 1)];
    }
    const int fd = OpenFile(*pattern, OpenFor::WriteNew);
    // A taken name is the one reason to try again. Success and other errors, such as a missing
    // folder, go straight back to the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of turning into a
// copy that could stop halfway. MOVEFILE_WRITE_THROUGH waits until the move is on disk.
bool ReplaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExW(win32::FilePath(from).c_str(), win32::FilePath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name makes the move fail, and ErrnoOf turns that
  // into EEXIST.
  if (MoveFileExW(win32::FilePath(from).c_str(), win32::FilePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return ErrnoOf(GetLastError());
}

// Nothing to flush: the renames above already write through.
void SyncFolder(const std::string&) {}

ExclusiveLock::ExclusiveLock(const std::string& path) {
  std::wstring full = win32::Widen(FullPath(path));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  // Windows names usually ignore case, so the spellings "C:\Data" and "c:\data" must lead to the
  // same mutex.
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  // A kernel object's name holds no "\\" past its namespace: the path goes in as a hash.
  std::uint64_t h = 1469598103934665603ULL;
  // Processes meet at the lock just because they compute the same name. A change to the folding,
  // the constants or the prefix would make old and new programs miss each other.
  for (wchar_t c : full) h = (h ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\QLX lock %016llx", static_cast<unsigned long long>(h));
  HANDLE m = CreateMutexW(nullptr, FALSE, name);
  if (!m) return;
  const DWORD w = WaitForSingleObject(m, INFINITE);
  // WAIT_ABANDONED means the previous owner ended without releasing; the mutex is ours all the
  // same. On another result handle_ is not set and no lock is held.
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    CloseHandle(m);
    return;
  }
  handle_ = m;
}

ExclusiveLock::~ExclusiveLock() {
  if (handle_) {
    // A mutex belongs to the thread that waited for it, so the object must be destroyed on the
    // thread that made it.
    ReleaseMutex(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
  }
}

std::int64_t UtcSecondsOf(const std::tm& fields) {
  // _mkgmtime64 normalizes its argument, so the caller's fields are copied.
  std::tm copy = fields;
  return static_cast<std::int64_t>(_mkgmtime64(&copy));
}

bool SetLastWriteTime(int fd, std::int64_t unixSeconds) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  const FILETIME w = win32::ToFileTime(UnixSecondsToFileTime(unixSeconds));
  // The null pointers leave the creation and last-access times as they are.
  return SetFileTime(h, nullptr, nullptr, &w) != 0;
}

namespace {

// A level Windows would not take as a plain name: a stream (":"), a device
// (CON, NUL, COM1 ...), or one ending in a dot or a blank (which Windows
// drops, so that it would name another file).
bool ForeignLevel(const std::string& relative) {
  std::size_t start = 0;
  // Runs one step past the last character, so that the end of the string closes the final level
  // just as a separator does.
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && relative[i] != '\\' && relative[i] != '/') {
      if (relative[i] == ':') return true;
      continue;
    }
    std::string level = relative.substr(start, i - start);
    start = i + 1;
    // Empty levels come from doubled or leading separators. The dot levels must be let through
    // before the next test, which would refuse them for their final dot.
    if (level.empty() || level == "." || level == "..") continue;
    if (level.back() == '.' || level.back() == ' ') return true;
    // A device name counts with an extension too: "nul.tar.gz" has the stem "NUL" and is refused,
    // while "console.txt" gives "CONSOLE" and passes.
    std::string stem = level.substr(0, level.find('.'));
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
      if (stem == device) return true;
    // Exactly four characters: "com1.log" is refused, "COM10" passes.
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
        stem[3] <= '9')
      return true;
  }
  return false;
}

// No level of `relative` below the folder is a reparse point (a link).
bool NoLinkOnTheWay(const std::string& base, const std::string& relative) {
  // Tests each prefix that ends at a separator or at the end: "a\b\c" leads to looks at "a", "a\b"
  // and "a\b\c".
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && relative[i] != '\\' && relative[i] != '/') continue;
    if (i == 0) continue;
    FileInfo info;
    // A level that can't be looked up does not count as a link, so a name about to be created
    // passes.
    if (FileInfoOfLink(base + relative.substr(0, i), &info) && info.link) return false;
  }
  return true;
}

}  // namespace

bool ForeignName(const std::string& relative) { return ForeignLevel(relative); }

bool PlainFileName(const std::string& name) {
  // ForeignLevel lets the dot names through, so they are refused here first.
  if (name.empty() || name == "." || name == "..") return false;
  for (const char ch : name) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and be taken for a control
    // character.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos) return false;
  }
  return !ForeignLevel(name);
}

OpenFolder::OpenFolder(const std::string& path) {
  std::string full = FullPath(path.empty() ? "." : path);
  // On failure path_ stays empty, which is how the other methods know that there is no folder.
  if (!FolderExists(full)) {
    errno = ENOENT;
    return;
  }
  if (full.back() != '\\') full += '\\';
  path_ = full;
}

OpenFolder::~OpenFolder() = default;

int OpenFolder::MakeFolder(const std::string& relative, bool refuseLinks) {
  if (path_.empty()) return EBADF;
  if (ForeignLevel(relative)) return EINVAL;
  const std::string full = path_ + relative;
  if (!CreateDirectoryW(win32::FilePath(full).c_str(), nullptr)) {
    const DWORD err = GetLastError();
    // The name may be taken by a file as well as by a folder; the FolderExists test at the end
    // tells them apart and gives ENOTDIR for a file.
    if (err != ERROR_ALREADY_EXISTS) return ErrnoOf(err);
  }
  if (refuseLinks && !NoLinkOnTheWay(path_, relative)) return ELOOP;
  return FolderExists(full) ? 0 : ENOTDIR;
}

bool OpenFolder::RemoveFile(const std::string& relative) {
  if (path_.empty()) {
    errno = EBADF;
    return false;
  }
  if (ForeignLevel(relative)) {
    errno = EINVAL;
    return false;
  }
  // The levels above must be no links (the name's own may be one: the link
  // goes, not what it leads to).
  const std::size_t last = relative.find_last_of("\\/");
  // For "a\b\c.txt" this checks "a" and "a\b". A name without a separator has no levels above it
  // and needs no check.
  if (last != std::string::npos && !NoLinkOnTheWay(path_, relative.substr(0, last))) {
    errno = ELOOP;
    return false;
  }
  const std::string full = path_ + relative;
  if (DeleteFileW(win32::FilePath(full).c_str())) return true;
  const DWORD err = GetLastError();
  // A missing file counts as removed, and so does one whose folder is missing.
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return true;
  errno = err == ERROR_ACCESS_DENIED && FolderExists(full) ? EISDIR : ErrnoOf(err);
  return false;
}

int OpenFolder::CreateNewFile(const std::string& relative) {
  if (path_.empty() || ForeignLevel(relative)) {
    errno = path_.empty() ? EBADF : EINVAL;
    return -1;
  }
  // The whole name is checked, its last level included, so a link already standing there gives
  // ELOOP rather than EEXIST.
  if (!NoLinkOnTheWay(path_, relative)) {
    errno = ELOOP;
    return -1;
  }
  const std::string full = path_ + relative;
  return Descriptor(CreateFileW(win32::FilePath(full).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr),
                    _O_WRONLY, full);
}

bool OpenFolder::FreeSpace(std::uint64_t* available, std::uint64_t* block) const {
  ULARGE_INTEGER free{};
  // The first result is what the calling user may still use, which a quota can make smaller than
  // the volume's free space.
  if (path_.empty() || !GetDiskFreeSpaceExW(win32::FilePath(path_).c_str(), &free, nullptr, nullptr)) return false;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  // The first three characters are the drive's root, such as "C:\" for "C:\data\". The block is a
  // cluster: 8 sectors of 512 bytes make 4096, which is also the value used when the query fails.
  const std::wstring root = win32::Widen(path_.substr(0, 3));
  *block = GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)
               ? static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector
               : 4096;
  if (*block == 0) *block = 4096;
  *available = free.QuadPart;
  return true;
}

bool UtcCalendar(std::int64_t unixSeconds, std::tm* out) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  // gmtime_s takes the result first and returns an error number, the reverse of gmtime_r in both
  // respects.
  return gmtime_s(out, &t) == 0;
}

int WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || offset < 0) return EBADF;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD put = 0;
    // The data goes to the offset in at, but on a synchronous handle the file position moves
    // along, unlike with pwrite. A later WriteAll on the same descriptor continues behind this
    // block.
    if (!WriteFile(h, p, want, &put, &at)) return ErrnoOf(GetLastError());
    if (put == 0) return EIO;
    p += put;
    size -= put;
    offset += put;
  }
  return 0;
}

bool SetDescriptorTimes(int fd, std::uint64_t lastAccess, std::uint64_t lastWrite) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  const FILETIME a = win32::ToFileTime(lastAccess), w = win32::ToFileTime(lastWrite);
  // The null keeps the creation time.
  return SetFileTime(h, nullptr, &a, &w) != 0;
}

std::string ResolvedPath(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return "";
  }
  win32::Handle h(CreateFileW(win32::FilePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    errno = ErrnoOf(GetLastError());
    return "";
  }
  // Asked without a buffer, the call returns the length needed with the closing NUL; the second
  // call returns it without. A result of n or more therefore means the path grew in between.
  const DWORD n = GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) {
    errno = ErrnoOf(GetLastError());
    return "";
  }
  std::wstring out(n, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(h.get(), out.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got == 0 || got >= n) {
    errno = EIO;
    return "";
  }
  out.resize(got);
  // The result carries a long-path prefix. "\\?\UNC\server\share" keeps its text from index 7,
  // "\server\share", and gets one more backslash, giving "\\server\share"; "\\?\C:\data" simply
  // loses four characters.
  if (out.compare(0, 8, L"\\\\?\\UNC\\") == 0) out = L"\\" + out.substr(7);
  else if (out.compare(0, 4, L"\\\\?\\") == 0) out.erase(0, 4);
  return win32::Narrow(out);
}

int MakeSymbolicLink(const std::string&, const std::string&, const std::uint64_t*, const std::uint64_t*) {
  // The number is the return value, as with the other calls of this kind; errno is not touched.
  return ENOSYS;
}

}  // namespace qlx::platform
