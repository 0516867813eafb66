#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cwchar>
#include <ctime>

#include "platform/file_io.h"

namespace qlx::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
  info->id = (static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
  info->folder = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->link = (bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info->regular = !info->folder && GetFileType(h) == FILE_TYPE_DISK;
  info->writable = (bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  info->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow);
  return true;
}

bool InfoOfPath(const std::string& path, DWORD flags, FileInfo* info) {
  if (path.empty()) return false;
  win32::Handle h(CreateFileW(win32::FilePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (h.valid() && InfoOfHandle(h.get(), info)) return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A Windows handle as a C runtime descriptor; -1 with errno set.
int Descriptor(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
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
      return Descriptor(CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr),
                        _O_RDONLY);
    case OpenFor::WriteTruncate: {
      // OPEN_ALWAYS and then emptied: an existing file keeps its attributes,
      // as with O_TRUNC.
      HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE && !SetEndOfFile(h)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        SetLastError(err);
        h = INVALID_HANDLE_VALUE;
      }
      return Descriptor(h, _O_WRONLY);
    }
    case OpenFor::WriteNew:
      return Descriptor(CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                        _O_WRONLY);
    case OpenFor::WriteExisting:
      return Descriptor(CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                        _O_WRONLY);
  }
  errno = EINVAL;
  return -1;
}

bool CloseFile(int fd) { return _close(fd) == 0; }

std::FILE* StreamOf(int fd, const char* mode) { return _fdopen(fd, mode); }

int DescriptorOf(std::FILE* f) { return _fileno(f); }

bool SeekStream(std::FILE* f, std::int64_t offset) { return _fseeki64(f, offset, SEEK_SET) == 0; }

long long ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || offset < 0) {
    errno = EBADF;
    return -1;
  }
  // A handle of its own, with its own file position: a read at an offset
  // through the descriptor's handle would move the position that a stream
  // on it relies on.
  win32::Handle own(ReOpenFile(h, GENERIC_READ, kShareAll, 0));
  if (!own.valid()) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(own.get(), buffer, want, &got, &at)) {
    const DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoOf(err);
    return -1;
  }
  return got;
}

long long KernelCopy(int, std::int64_t*, int, std::size_t) {
  errno = ENOSYS;
  return -1;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD wrote = 0;
    if (!WriteFile(h, p, want, &wrote, nullptr)) return ErrnoOf(GetLastError());
    if (wrote == 0) return EIO;
    p += wrote;
    size -= wrote;
  }
  return 0;
}

bool TruncateFile(int fd, std::int64_t size) { return _chsize_s(fd, size) == 0; }

bool SyncFile(int fd) {
  const HANDLE h = HandleOf(fd);
  if (h != INVALID_HANDLE_VALUE && FlushFileBuffers(h)) return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

bool SetFileMode(int, unsigned) { return true; }

unsigned FileModeOr(const std::string&) { return NewFileMode(); }

int CreateUniqueFile(std::string* pattern) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (pattern->size() < 6 || pattern->compare(pattern->size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  std::uint64_t x = static_cast<std::uint64_t>(seed.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentThreadId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern->size() - 6; i < pattern->size(); ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      (*pattern)[i] = kChars[(x >> 33) % (sizeof kChars - 1)];
    }
    const int fd = OpenFile(*pattern, OpenFor::WriteNew);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExW(win32::FilePath(from).c_str(), win32::FilePath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (MoveFileExW(win32::FilePath(from).c_str(), win32::FilePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return ErrnoOf(GetLastError());
}

void SyncFolder(const std::string&) {}

ExclusiveLock::ExclusiveLock(const std::string& path) {
  std::wstring full = win32::Widen(FullPath(path));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  // A kernel object's name holds no "\\" past its namespace: the path goes in as a hash.
  std::uint64_t h = 1469598103934665603ULL;
  for (wchar_t c : full) h = (h ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\QLX lock %016llx", static_cast<unsigned long long>(h));
  HANDLE m = CreateMutexW(nullptr, FALSE, name);
  if (!m) return;
  const DWORD w = WaitForSingleObject(m, INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    CloseHandle(m);
    return;
  }
  handle_ = m;
}

ExclusiveLock::~ExclusiveLock() {
  if (handle_) {
    ReleaseMutex(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
  }
}

bool UtcCalendar(std::int64_t unixSeconds, std::tm* out) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  return gmtime_s(out, &t) == 0;
}

}  // namespace qlx::platform
