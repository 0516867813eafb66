// Files, folders, the user and the clock on Windows: the Windows routines
// themselves, through their W forms.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/files.h"

namespace qlx::platform {
namespace {

using win32::FilePath;
using win32::Narrow;
using win32::Widen;

std::string WithFinalSep(std::string s) {
  if (s.empty() || (s.back() != '\\' && s.back() != '/')) s += kSep;
  return s;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> Attributes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  return data;
}

std::string EnvW(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  return n > 0 && n < 32768 ? Narrow(buf, n) : std::string();
}

// A folder name as the layer hands it out: no final "\" except at a root.
std::string TrimFinalSep(std::string s) {
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

}  // namespace

// ---- time

std::int64_t CurrentTime() { return FileTimeToUnixSeconds(CurrentFileTime()); }

std::uint64_t CurrentFileTime() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return win32::Ticks(ft);
}

// ---- one file

bool FileExists(const std::string& path) {
  const auto a = Attributes(path);
  return a && !(a->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const auto a = Attributes(path);
  return a && (a->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::int64_t> FileSize(const std::string& path) {
  const auto a = Attributes(path);
  if (!a || (a->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(a->nFileSizeHigh) << 32) | a->nFileSizeLow);
}

std::optional<std::uint32_t> GetFileAttributes(const std::string& path) {
  const auto a = Attributes(path);
  if (!a) return std::nullopt;
  return a->dwFileAttributes;
}

bool SetFileAttributes(const std::string& path, std::uint32_t attributes) {
  if (path.empty()) return false;
  // The directory bit is the file's kind, not an attribute one sets.
  DWORD a = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(FilePath(path).c_str(), a) != 0;
}

bool GetFileTimes(const std::string& path, FileTimes* times) {
  const auto a = Attributes(path);
  if (!a) return false;
  times->creation = win32::Ticks(a->ftCreationTime);
  times->lastAccess = win32::Ticks(a->ftLastAccessTime);
  times->lastWrite = win32::Ticks(a->ftLastWriteTime);
  return true;
}

bool SetFileTimes(const std::string& path, const std::uint64_t* creation,
                  const std::uint64_t* lastAccess, const std::uint64_t* lastWrite) {
  if (path.empty()) return false;
  // FILE_FLAG_BACKUP_SEMANTICS: folders have times too.
  win32::Handle h(CreateFileW(FilePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return false;
  FILETIME c{}, a{}, w{};
  if (creation) c = win32::ToFileTime(*creation);
  if (lastAccess) a = win32::ToFileTime(*lastAccess);
  if (lastWrite) w = win32::ToFileTime(*lastWrite);
  return SetFileTime(h.get(), creation ? &c : nullptr, lastAccess ? &a : nullptr,
                     lastWrite ? &w : nullptr) != 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) return false;
  return CopyFileW(FilePath(from).c_str(), FilePath(to).c_str(), replace ? FALSE : TRUE) != 0;
}

bool DeleteFile(const std::string& path) {
  return !path.empty() && DeleteFileW(FilePath(path).c_str()) != 0;
}

bool MoveFile(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && MoveFileW(FilePath(from).c_str(), FilePath(to).c_str()) != 0;
}

OpenElsewhere FileOpenElsewhere(const std::string& path) {
  if (path.empty()) return OpenElsewhere::Unknown;
  // No sharing at all: the open fails while any other handle is open.
  win32::Handle h(CreateFileW(FilePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.valid()) return OpenElsewhere::No;
  return GetLastError() == ERROR_SHARING_VIOLATION ? OpenElsewhere::Yes : OpenElsewhere::Unknown;
}

unsigned NewFileMode() { return 0666u; }

bool SetNewFileMode(const std::string& path) {
  // A new file of the user has no attribute but archive.
  return !path.empty() && SetFileAttributesW(FilePath(path).c_str(), FILE_ATTRIBUTE_ARCHIVE) != 0;
}

std::string MakeTempFile(const std::string& folder, const std::string& prefix) {
  if (folder.empty()) return "";
  wchar_t name[MAX_PATH];
  // GetTempFileNameW takes at most three characters of the prefix.
  if (GetTempFileNameW(FilePath(folder).c_str(), Widen(prefix).c_str(), 0, name) == 0) return "";
  return Narrow(name, wcslen(name));
}

// ---- folders

bool CreateFolder(const std::string& path) {
  return !path.empty() && CreateDirectoryW(FilePath(path).c_str(), nullptr) != 0;
}

bool RemoveFolder(const std::string& path) {
  return !path.empty() && RemoveDirectoryW(FilePath(path).c_str()) != 0;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(FilePath(WithFinalSep(folder) + "*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<FolderEntry> entries;
  do {
    const std::string name = Narrow(fd.cFileName, wcslen(fd.cFileName));
    if (name == "." || name == "..") continue;
    FolderEntry fe;
    fe.name = name;
    fe.attributes = fd.dwFileAttributes;
    fe.size = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? 0
                  : static_cast<std::int64_t>((static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) |
                                              fd.nFileSizeLow);
    fe.lastWrite = win32::Ticks(fd.ftLastWriteTime);
    entries.push_back(std::move(fe));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::string CurrentFolder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring buf(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return "";
  buf.resize(got);
  return TrimFinalSep(Narrow(buf));
}

bool SetCurrentFolder(const std::string& folder) {
  return !folder.empty() && SetCurrentDirectoryW(FilePath(folder).c_str()) != 0;
}

// ---- paths

std::string FullPath(const std::string& path) {
  if (path.empty()) return "";
  std::wstring w = Widen(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  // GetFullPathNameW folds "." and ".." by the text alone.
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return "";
  std::wstring out(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  if (got == 0 || got >= n) return "";
  out.resize(got);
  return Narrow(out);
}

std::string ProgramPath(const std::string& token) {
  if (token.empty()) return "";
  if (token.find_first_of("\\/:") != std::string::npos) return FullPath(token);
  wchar_t found[MAX_PATH];
  const DWORD n = SearchPathW(nullptr, Widen(token).c_str(), L".exe", MAX_PATH, found, nullptr);
  if (n > 0 && n < MAX_PATH) return Narrow(found, n);
  return FullPath(token);
}

// ---- the environment

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const wchar_t* v = _wgetenv(Widen(name).c_str());
  return v ? std::optional<std::string>(Narrow(v, wcslen(v))) : std::nullopt;
}

// _wputenv_s keeps the C runtime's copies (narrow and wide) and the
// process's own environment the same; an empty value removes the variable.
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  return _wputenv_s(Widen(name).c_str(), value ? Widen(*value).c_str() : L"") == 0;
}

// ---- places

std::string SystemTempFolder() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  return WithFinalSep(n > 0 && n <= MAX_PATH ? Narrow(buf, n) : std::string("C:\\"));
}

std::string WindowsFolder() {
  wchar_t buf[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  return WithFinalSep(n > 0 && n < MAX_PATH ? Narrow(buf, n) : std::string("C:\\Windows"));
}

std::string HomeFolder() {
  const std::string profile = EnvW(L"USERPROFILE");
  if (!profile.empty()) return WithFinalSep(profile);
  return WindowsFolder().substr(0, 3);
}

std::optional<std::string> UserName() {
  wchar_t buf[257];
  DWORD n = 257;
  if (GetUserNameW(buf, &n) && n > 1) return Narrow(buf, n - 1);
  return std::nullopt;
}

bool FolderWritable(const std::string& folder) {
  if (!FolderExists(folder)) return false;
  // Access rights and a read-only medium decide together: try.
  const std::string probe = MakeTempFile(folder, "qlx");
  if (probe.empty()) return false;
  DeleteFile(probe);
  return true;
}

std::string XdgDataHome() {
  const std::string local = EnvW(L"LOCALAPPDATA");
  return TrimFinalSep(local.empty() ? HomeFolder() + "AppData\\Local" : local);
}

// Windows keeps a program's state with its data.
std::string XdgStateHome() { return XdgDataHome(); }

namespace detail {

std::string ProgramFilesFromKnownFolder(const std::optional<std::string>& known) {
  // The installation's own spelling of the usual folder.
  const std::string usual = "c:\\Program Files\\";
  if (!known || known->empty()) return usual;
  const std::string folder = WithFinalSep(*known);
  return EqualIgnoringAsciiCase(folder, usual) ? usual : folder;
}

}  // namespace detail

std::string ProgramFilesFolder() {
  PWSTR path = nullptr;
  std::optional<std::string> known;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &path)) && path != nullptr)
    known = Narrow(path, wcslen(path));
  CoTaskMemFree(path);
  return detail::ProgramFilesFromKnownFolder(known);
}

bool FileInUse(const std::string& path) {
  // Opening for writing and deleting, sharing everything, fails with a
  // sharing violation only where another process holds the file against it:
  // a running program's image, or a file opened without sharing.
  const HANDLE h = CreateFileW(FilePath(path).c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  const DWORD err = GetLastError();
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// The drive root of the home folder takes the part the home plays on POSIX.
std::string DefaultTestFolder() { return HomeFolder().substr(0, 3) + "QLXtest\\"; }

// A program folder on Windows is the user's or the machine's; the per-user
// folder always lies inside it.
std::string PerUserFolder(const std::string& homeDir, const std::string& user) {
  return WithFinalSep(homeDir) + user + kSep;
}

}  // namespace qlx::platform
