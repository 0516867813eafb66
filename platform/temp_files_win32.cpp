// A process's temporary files on Windows: removed at normal exit and when the
// console asks the process to end (Ctrl+C, Ctrl+Break, the console window
// closed, logoff, shutdown), through SetConsoleCtrlHandler. A run ended by
// TerminateProcess leaves its record, which the next start sweeps.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/temp_files_record.h"

namespace qlx::platform {
namespace {

// Fixed storage, so that the console handler (which runs on a thread of its
// own while the others go on) reads only memory that exists from the start.
constexpr int kSlots = 16;
constexpr std::size_t kMaxPathChars = 32768;
struct Slot {
  std::atomic<int> used{0};
  wchar_t path[kMaxPathChars] = {};
};
Slot slots[kSlots];
std::mutex slotsMutex;
std::atomic<bool> interruptCaught{true};

// This run's record: its path in fixed storage for the console handler. It
// is opened only while a line is added: a file still open when deleted
// keeps its name in the folder until it is closed, which would hold up
// whoever removes the folder meanwhile.
wchar_t recordPath[kMaxPathChars] = {};
std::atomic<int> recordOpen{0};
std::size_t recordSize = 0;
std::mutex recordMutex;

void RemoveRecordNow() noexcept {
  if (recordOpen.exchange(0)) DeleteFileW(recordPath);
}

void AtExit() {
  RemoveTempFilesNow();
  RemoveRecordNow();
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && !interruptCaught) return FALSE;
  RemoveTempFilesNow();
  RemoveRecordNow();
  // FALSE: the next handler, in the end the default one, ends the process.
  return FALSE;
}

bool EndsWithIdTail(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  return true;
}

std::string WithFinalSep(std::string s) {
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s;
}


std::uint64_t FileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// "X:\..." without its long-path prefix.
std::string DrivePath(std::wstring w) {
  if (w.rfind(L"\\\\?\\", 0) == 0 && w.size() > 6 && w[5] == L':') w.erase(0, 4);
  return win32::Narrow(w);
}

// Adds a file CreateTempFile just made (still open as `h`) to this run's
// record: its volume, its file index and its full path.
void RecordTempFile(const std::string& name, HANDLE h) {
  if (!recordOpen) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return;
  const std::wstring w = win32::FilePath(name);
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return;
  full.resize(got);
  const std::string path = DrivePath(full);
  if (path.find('\n') != std::string::npos) return;
  const std::string line = record::EntryLine({info.dwVolumeSerialNumber, FileIndex(info), path});
  std::lock_guard<std::mutex> lock(recordMutex);
  if (recordSize + line.size() > record::kMaxSize) return;
  win32::Handle record(CreateFileW(recordPath, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD written = 0;
  if (record.valid() && WriteFile(record.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
      written == line.size())
    recordSize += line.size();
}

// Whether the run `pid` started at `start` still runs. A process we may not
// look at (another user's, a protected one) counts as running: its record
// is never swept.
bool RunLives(pid_t pid, unsigned long long start) {
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  FILETIME created, exited, kernel, user;
  const bool lives = WaitForSingleObject(h, 0) == WAIT_TIMEOUT &&
                     GetProcessTimes(h, &created, &exited, &kernel, &user) && win32::Ticks(created) == start;
  CloseHandle(h);
  return lives;
}

// A folder on the way to a recorded file must be a real one: a junction or
// a symbolic link could lead anywhere by now.
bool PlainFolder(const std::string& path) {
  const DWORD a = GetFileAttributesW(win32::FilePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens `path` itself (a link, not what it leads to) for reading and
// deleting; only a plain file is kept open.
win32::Handle OpenPlainFile(const std::string& path, DWORD access, BY_HANDLE_FILE_INFORMATION* info) {
  win32::Handle h(CreateFileW(win32::FilePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid() || !GetFileInformationByHandle(h.get(), info) ||
      (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return win32::Handle();
  return h;
}

// Deletes the very file that is open as `h`, whatever name it has by now.
bool DeleteOpenFile(HANDLE h) {
  // FILE_DISPOSITION_INFO's layout: the headers' DeleteFile macro renames
  // its one member.
  struct {
    BOOLEAN deleteFile;
  } d{TRUE};
  static_assert(sizeof d == sizeof(FILE_DISPOSITION_INFO));
  return SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d) != 0;
}

// Removes `path` ("X:\...") when it is still the recorded file: no level a
// junction or link, the file itself a plain one with the recorded volume and
// index.
bool RemoveRecordedFile(const std::string& path, unsigned long long volume, unsigned long long index) {
  if (path.size() < 4 || path[1] != ':' || path[2] != '\\' ||
      !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) ||
      path.find('/') != std::string::npos)
    return false;
  std::size_t from = 3;
  for (;;) {
    const std::size_t sep = path.find('\\', from);
    const std::string part = path.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;
    if (sep == std::string::npos) break;
    if (!PlainFolder(path.substr(0, sep))) return false;
    from = sep + 1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  win32::Handle h = OpenPlainFile(path, DELETE | FILE_READ_ATTRIBUTES, &info);
  return h.valid() && info.dwVolumeSerialNumber == volume && FileIndex(info) == index && DeleteOpenFile(h.get());
}

// Reads the record `name` in `folder`; when its run is dead, removes the
// files it lists and the record. Returns how many files were removed.
int SweepRecord(const std::string& folder, const std::string& name) {
  pid_t pid = 0;
  unsigned long long start = 0;
  if (!record::ParseName(name, &pid, &start)) return 0;
  if (static_cast<DWORD>(pid) == GetCurrentProcessId() && start == ProcessStartTime(pid)) return 0;  // our own
  BY_HANDLE_FILE_INFORMATION info;
  win32::Handle h = OpenPlainFile(folder + name, GENERIC_READ | DELETE, &info);
  if (!h.valid() || info.nFileSizeHigh != 0 || info.nFileSizeLow > record::kMaxSize) return 0;
  std::string text(info.nFileSizeLow, '\0');
  DWORD got = 0;
  if (!ReadFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) return 0;
  text.resize(got);
  // The start time is the moment itself, not one since boot: a process id
  // and start time tell a run apart on any boot.
  if (RunLives(pid, start)) return 0;
  std::string header;
  int removed = 0;
  for (const record::Entry& e : record::ParseEntries(text, &header)) {
    const std::size_t sep = e.path.rfind('\\');
    if (sep == std::string::npos || !record::IsTempNameOf(std::string_view(e.path).substr(sep + 1), pid)) continue;
    if (RemoveRecordedFile(e.path, e.volume, e.file)) ++removed;
  }
  DeleteOpenFile(h.get());
  return removed;
}

int SweepRecords(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(win32::FilePath(folder + "run-*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        names.push_back(win32::Narrow(fd.cFileName, wcslen(fd.cFileName)));
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  int removed = 0;
  for (const std::string& name : names) removed += SweepRecord(folder, name);
  return removed;
}

// The records' folder, when it is a real folder and not a junction or link
// to one (its contents are then another place's).
bool RecordFolderUsable(std::string folder) {
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return PlainFolder(folder);
}

}  // namespace

void InstallTempFileCleanup(bool catchInterrupt) {
  static std::once_flag once;
  std::call_once(once, [catchInterrupt] {
    interruptCaught = catchInterrupt;
    std::atexit(AtExit);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  });
}

std::string PidTag() { return std::to_string(GetCurrentProcessId()) + "-"; }

std::string CreateTempFile(const std::string& folder, std::string_view program) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string base = WithFinalSep(folder) + std::string(program) + "-" + PidTag();
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  std::uint64_t x = static_cast<std::uint64_t>(seed.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentThreadId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base;
    for (int i = 0; i < 6; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      name += kChars[(x >> 33) % (sizeof kChars - 1)];
    }
    HANDLE h = CreateFileW(win32::FilePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err == ERROR_FILE_EXISTS) continue;
      errno = err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND ? ENOENT
              : err == ERROR_DISK_FULL                                    ? ENOSPC
                                                                          : EACCES;
      return "";
    }
    RecordTempFile(name, h);
    CloseHandle(h);
    if (!RegisterTempFile(name)) {
      const int err = errno;
      DeleteFileW(win32::FilePath(name).c_str());
      errno = err;
      return "";
    }
    return name;
  }
  errno = EEXIST;
  return "";
}

// Windows has no file in memory that opens by name.
std::string CreateMemoryFile(std::string_view) { return ""; }

bool RegisterTempFile(const std::string& path) {
  const std::wstring w = win32::FilePath(path);
  if (w.size() >= kMaxPathChars) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot& s : slots) {
    if (s.used) continue;
    std::memcpy(s.path, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    s.used = 1;
    return true;
  }
  errno = EMFILE;
  return false;
}

void ForgetTempFile(const std::string& path) {
  const std::wstring w = win32::FilePath(path);
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot& s : slots) {
    if (s.used && w == s.path) s.used = 0;
  }
}

void RemoveTempFile(const std::string& path) {
  DeleteFileW(win32::FilePath(path).c_str());
  ForgetTempFile(path);
}

void RemoveTempFilesNow() noexcept {
  for (Slot& s : slots) {
    if (s.used) DeleteFileW(s.path);
  }
}

void DieOfSignal(int sig) noexcept {
  RemoveTempFilesNow();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  ExitProcess(128 + static_cast<UINT>(sig));
}

bool ProcessExists(pid_t pid) {
  if (pid <= 0) return true;  // no owner we could tell: keep the file
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

int RemoveStaleFiles(const std::string& folder, std::string_view prefix, std::string_view marker) {
  const std::string base = folder.empty() ? std::string() : WithFinalSep(folder);
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(win32::FilePath(base + std::string(prefix) + "*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::string name = win32::Narrow(fd.cFileName, wcslen(fd.cFileName));
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::size_t at = name.rfind(marker);
    if (at == std::string::npos || at + marker.size() < prefix.size()) continue;
    const std::string_view rest = std::string_view(name).substr(at + marker.size());
    if (!EndsWithIdTail(rest)) continue;
    const std::string digits(rest.substr(0, rest.find('-')));
    if (digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
    if (static_cast<DWORD>(pid) == GetCurrentProcessId() || ProcessExists(pid)) continue;
    if (DeleteFileW(win32::FilePath(base + name).c_str())) ++removed;
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return removed;
}

int RemoveStaleTempFiles(const std::string& folder, std::string_view program) {
  const std::string marker = std::string(program) + "-";
  return RemoveStaleFiles(folder, marker, marker);
}

unsigned long long ProcessStartTime(pid_t pid) {
  if (pid <= 0) return 0;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return 0;
  FILETIME created, exited, kernel, user;
  const unsigned long long start = WaitForSingleObject(h, 0) == WAIT_TIMEOUT &&
                                           GetProcessTimes(h, &created, &exited, &kernel, &user)
                                       ? win32::Ticks(created)
                                       : 0;
  CloseHandle(h);
  return start;
}

std::string TempFileRecordFolder() { return XdgStateHome() + "\\quillseal\\runs\\"; }

int RemoveTempFilesOfDeadRuns() {
  const std::string folder = TempFileRecordFolder();
  return RecordFolderUsable(folder) ? SweepRecords(folder) : 0;
}

int StartTempFileRecord(bool removeDeadRunsFirst) {
  static std::once_flag once;
  int removed = 0;
  std::call_once(once, [&removed, removeDeadRunsFirst] {
    const std::string folder = TempFileRecordFolder();
    if (EnsureFolderPath(folder, false) == 0 || !RecordFolderUsable(folder)) return;
    if (removeDeadRunsFirst) removed = SweepRecords(folder);
    const unsigned long long start = ProcessStartTime(static_cast<pid_t>(GetCurrentProcessId()));
    const std::wstring path = win32::FilePath(folder + record::Name(static_cast<pid_t>(GetCurrentProcessId()), start));
    if (start == 0 || path.size() >= kMaxPathChars) return;
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // The start time alone tells this run from any other, on any boot.
    const std::string header = std::string(record::kHeader) + "\n";
    DWORD written = 0;
    if (!WriteFile(h, header.data(), static_cast<DWORD>(header.size()), &written, nullptr) ||
        written != header.size()) {
      CloseHandle(h);
      DeleteFileW(path.c_str());
      return;
    }
    CloseHandle(h);
    std::memcpy(recordPath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    recordSize = header.size();
    recordOpen = 1;
  });
  return removed;
}

// The registry keeps no files of ours on Windows; only the Trusted List's
// interrupted saves can be left.
int RemoveStaleSaveFiles(const std::string& trustListPath) {
  if (trustListPath.empty()) return 0;
  const std::size_t slash = trustListPath.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : trustListPath.substr(0, slash + 1);
  const std::string file = trustListPath.substr(slash == std::string::npos ? 0 : slash + 1);
  return RemoveStaleFiles(folder, file + ".saving-", ".saving-");
}

}  // namespace qlx::platform
