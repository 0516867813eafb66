// Paths and folders: the file kind judged by a name, the folder part of a
// path, and making folders.
//
// Paths use the native separator kSep ("/"); the root "/" plays the part of a
// drive root. Rules about ":" and drive letters belong to Windows only.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace qlx::platform {

// The longest path this system takes: PATH_MAX less its terminating NUL.
// (The 259 and 260 characters the verifier was made with are Windows' own
// MAX_PATH; a path here keeps its full length.)
#ifdef _WIN32
// Windows: what a "\\?\\" path may hold (32767 UTF-16 units with its NUL);
// longer than MAX_PATH paths reach the system through that form.
inline constexpr std::size_t kMaxPath = 32767 - 1;
#else
inline constexpr std::size_t kMaxPath = PATH_MAX - 1;
#endif

// ---- file kind and folder paths
// -1 unusable name (shorter than 4 characters), 0 other file, 1 executable
// (".exe"), 2 ZIP archive (".zip"), judged by the end of the name only, at
// any length.
using FileKind = int;
inline constexpr FileKind kFileKindUnusable = -1;
inline constexpr FileKind kFileKindOther = 0;
inline constexpr FileKind kFileKindExe = 1;
inline constexpr FileKind kFileKindZip = 2;
FileKind FileKindOf(const std::string& path);

// The folder part of `path`, ending in "/"; "/" for a bare name.
std::string FolderOfPath(const std::string& path);

// `folder` ends with "/". 0 missing and cannot be made (with showMessage: the
// box "ERROR - Cannot Create New Folder."), 1 exists, 2 created.
int EnsureFolder(const std::string& folder, bool showMessage);
// Makes every missing level below the first "/"; 0 at the first level that
// fails (or a path longer than kMaxPath with its final "/"), otherwise
// the result of the last level (1 or 2); the root alone gives 1.
int EnsureFolderPath(const std::string& path, bool showMessage);

namespace detail {
// FolderOfPath for a given separator, with the drive rule (":") when asked:
// the rule of the Windows build, kept testable here.
std::string FolderOfPath(const std::string& path, char sep, bool driveColons);
}  // namespace detail

}  // namespace qlx::platform
