// Files, folders, the user and the clock, as the Windows routines of the
// system saw them. On Windows (files_win32.cpp) they are those routines
// themselves, every attribute bit and all three times real; what follows
// describes the POSIX side (files_posix.cpp).
//
// Attributes read: 0x10 directory; 0x01 read-only when the owner has no write
// permission; 0x02 hidden when the name begins with "."; otherwise 0x20
// (archive). Set: read-only maps to the write permission bits (setting it
// removes every write bit, clearing it gives the owner write permission back;
// folders keep theirs); the other bits are accepted and change nothing.
//
// FILETIME: 100 ns ticks since 1601-01-01 00:00 UTC, converted exactly to and
// from timespec. The creation time read is the file's birth time where the
// file system keeps one, else its last write time; setting it is accepted and
// changes nothing (it is not a failure): POSIX cannot set it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlx::platform {

#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// A stdio file closed when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
#ifdef _WIN32
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr std::string_view kExeSuffix = "";
#endif

inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;

// ---- time
// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
std::uint64_t TimespecToFileTime(const struct timespec& ts);
// False when the time lies outside what timespec can hold (never for 64-bit time_t).
bool FileTimeToTimespec(std::uint64_t fileTime, struct timespec* ts);
// Whole seconds, rounding towards the past.
std::int64_t FileTimeToUnixSeconds(std::uint64_t fileTime);
std::uint64_t UnixSecondsToFileTime(std::int64_t seconds);
// Now, as seconds since 1970-01-01 00:00 UTC / as a FILETIME.
std::int64_t CurrentTime();
std::uint64_t CurrentFileTime();

// ---- one file
bool FileExists(const std::string& path);    // anything that is not a folder
bool FolderExists(const std::string& path);  // a folder ("/" at the end is fine)
// Size in bytes; nullopt when missing or a folder.
std::optional<std::int64_t> FileSize(const std::string& path);
// nullopt when the path does not exist.
std::optional<std::uint32_t> GetFileAttributes(const std::string& path);
bool SetFileAttributes(const std::string& path, std::uint32_t attributes);

struct FileTimes {
  std::uint64_t creation = 0;
  std::uint64_t lastAccess = 0;
  std::uint64_t lastWrite = 0;
};
bool GetFileTimes(const std::string& path, FileTimes* times);
// Null pointers leave that time unchanged; the creation time is ignored.
bool SetFileTimes(const std::string& path, const std::uint64_t* creation,
                  const std::uint64_t* lastAccess, const std::uint64_t* lastWrite);

// Copies contents and permission bits. replace false: fails when `to` exists.
bool CopyFile(const std::string& from, const std::string& to, bool replace);
bool DeleteFile(const std::string& path);  // not a folder
bool MoveFile(const std::string& from, const std::string& to);  // fails when `to` exists

// Whether a process other than this one has the file open, asked by taking
// a write lease, which the kernel grants only while nobody else has the file
// open (by any process; this one included), and giving it back at once.
// Unknown where no lease can be taken: a file system without leases, a file
// of another owner without CAP_LEASE, no regular file, or a missing one.
enum class OpenElsewhere { No, Yes, Unknown };
OpenElsewhere FileOpenElsewhere(const std::string& path);

// The permission bits a file this process creates gets (0666 less the umask).
unsigned NewFileMode();
// Gives `path` the permission bits of a newly created file of the user.
bool SetNewFileMode(const std::string& path);

// A new, empty, uniquely named file in `folder` whose name begins with
// `prefix`; its full path, or "" on failure.
std::string MakeTempFile(const std::string& folder, const std::string& prefix);

// ---- folders
bool CreateFolder(const std::string& path);  // one level; false when it exists
bool RemoveFolder(const std::string& path);  // only an empty folder

struct FolderEntry {
  std::string name;  // without the folder
  std::int64_t size = 0;  // 0 for folders
  std::uint32_t attributes = 0;
  std::uint64_t lastWrite = 0;
};
// The entries of a folder, without "." and "..", sorted by name; nullopt when
// the folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder);

// The process's current folder, without a final "/" (except for "/" itself).
std::string CurrentFolder();
bool SetCurrentFolder(const std::string& folder);

// ---- paths
// An absolute path: relative ones are taken from the current folder; "." and
// ".." levels and repeated "/" are folded away without looking at the disk.
std::string FullPath(const std::string& path);
// The full path of a program named by a command-line token: a token with a
// "/" is made absolute, a bare name is looked up along $PATH (and left as the
// absolute name in the current folder when not found there).
std::string ProgramPath(const std::string& token);

// ---- the environment
// A variable of this process's environment in UTF-8; nullopt when unset.
std::optional<std::string> EnvironmentValue(const std::string& name);
// Sets it (nullopt: removes it); true on success.
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);

// ---- places
// $TMPDIR or /tmp/, always with a final "/".
std::string SystemTempFolder();
// $QLX_WINDOWS_DIR, default ~/.local/bin/, always with a final "/".
std::string WindowsFolder();
// $HOME (else the password database's home), with a final "/".
std::string HomeFolder();
// The machine's folder for installed programs, with a final separator: on
// Windows the known folder Program Files, written "c:\\Program Files\\" when
// it is that folder; here the user's own ~/.local/opt/.
std::string ProgramFilesFolder();
// The logged-on user: getpwuid(geteuid()), then $USER; nullopt when neither.
std::optional<std::string> UserName();
// True when another process holds the file so that it can be neither
// overwritten nor deleted now: on Windows a running program's own file, or
// one opened without sharing. POSIX replaces a file under any reader or
// running program, so there it is always false.
bool FileInUse(const std::string& path);
// True when this process may create files in `folder`.
bool FolderWritable(const std::string& folder);
// $XDG_DATA_HOME, default ~/.local/share, without a final "/".
std::string XdgDataHome();
// $XDG_STATE_HOME, default ~/.local/state, without a final "/".
std::string XdgStateHome();
// The default test folder: the home folder (in the part of a drive root) + "QLXtest/".
std::string DefaultTestFolder();
// The per-user folder for a program folder `homeDir` (ending in "/"):
// `homeDir` + `user` + "/" when `homeDir` is writable (a per-user
// installation), otherwise XdgDataHome() + "/quillseal/" + `user` + "/".
std::string PerUserFolder(const std::string& homeDir, const std::string& user);

namespace detail {
// Windows: ProgramFilesFolder() from the known folder's path (nullopt when the
// system gave none).
std::string ProgramFilesFromKnownFolder(const std::optional<std::string>& known);
}  // namespace detail

// ---- reading an open file at an offset
// Reads up to `size` bytes of `fd` from `offset` into `buffer`, without moving
// its position (so that another thread may read it meanwhile); an interrupted
// or short read is resumed. Returns the bytes read, fewer than `size` only at
// the end of the file, or -1 with errno on a failure.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset);
// True when all `size` bytes from `offset` were read.
bool ReadExactly(int fd, void* buffer, std::size_t size, std::int64_t offset);

}  // namespace qlx::platform
