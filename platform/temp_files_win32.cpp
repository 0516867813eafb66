// A process's temporary files on Windows: removed at normal exit and when the
// console asks the process to end (Ctrl+C, Ctrl+Break, the console window
// closed, logoff, shutdown), through SetConsoleCtrlHandler.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/utf16_win32.h"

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

void AtExit() { RemoveTempFilesNow(); }

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && !interruptCaught) return FALSE;
  RemoveTempFilesNow();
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
