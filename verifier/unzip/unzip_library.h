// The unzip component the Unzip dialog hands its archive to: every member of
// a ZIP archive extracted into the current folder (or a given folder), with
// its folders and modification times, under the overwrite choice, with one
// line of output per member through a message callback. It reads plain ZIP
// archives, self-extracting ones (a program in front) and ZIP archives with a
// signature block appended (the checked file itself).
//
// Members are never written outside the target folder: a name that is
// absolute, that climbs out through "..", or whose folder resolves outside
// through a symbolic link is refused with its own line; the other members
// are extracted. A link member is made only when its target is relative,
// has its ".." levels first, and leads inside when followed the way the
// file system follows it, through the links already there (one through a
// dangling link is refused too); so every link the archive makes keeps
// leading inside, whatever later members make. Links the user had there may
// point anywhere; a member of the same name replaces such a link, never
// what it points to. Output lines show names, link targets and paths with
// their control characters escaped, one line per call.
//
// DllProcessZipFiles / UnzipAbort keep the calling contract of the Windows
// unzip library the dialog was written for: one record in, synchronous work on
// the calling thread, output through the callback, stop soon after UnzipAbort
// (which is called from inside the callback, through the message pump).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qlx {

// ---- the library contract

// Called with each piece of output text (NUL-terminated, lines ending in LF);
// the first argument is always null, the second the text's length.
using UnzipPrintFn = int (*)(void* reserved, unsigned long length, const char* text);
// Called once when the work is done.
using UnzipSoundFn = void (*)();

// The work area the caller lends for the call (not used by this component).
inline constexpr std::size_t kUnzipWorkAreaSize = 2436;

// The record whose address is DllProcessZipFiles' only argument. The fields
// keep the order of the library's record; the ones the dialog sets to fixed
// values carry no meaning here and are named by their place.
struct UnzipRequest {
  UnzipPrintFn print = nullptr;        // each piece of output
  UnzipSoundFn sound = nullptr;        // at the end (may be null)
  std::FILE* logStream = nullptr;      // each piece of output is also written here when set
  void* workArea = nullptr;            // kUnzipWorkAreaSize bytes of the caller's
  void* window = nullptr;              // the dialog's window
  void* parentWindow = nullptr;        // the main window
  std::int32_t reserved24 = 0;
  std::int32_t reserved28 = 0;
  std::int32_t overwriteAll = 0;       // 1: overwrite existing files, even newer ones;
                                       // 0: never replace a file newer than its member
  std::int32_t reserved36[7] = {};
  std::int32_t reserved64 = 1;
  std::int32_t reserved68 = 0;
  std::int32_t reserved72 = 0;
  std::int32_t nameCount = 0;          // entries of `names`; 0 or a null list: every member
  const char* zipPath = nullptr;       // the archive
  const char* const* names = nullptr;  // member patterns ("*": every member), null-terminated
};

// DllProcessZipFiles results (the dialog does not use them).
constexpr int kUnzipDone = 0;
constexpr int kUnzipStopped = 1;      // UnzipAbort was called
constexpr int kUnzipBadRequest = -1;  // null record or no archive path
constexpr int kUnzipNotReadable = -2; // the archive cannot be opened or read as ZIP

// Unzips request->zipPath into the process's current folder, synchronously.
int DllProcessZipFiles(UnzipRequest* request);
// Asks the running DllProcessZipFiles to stop: it stops before it writes any
// more data, so the member being written is left out whole. Returns 0.
int UnzipAbort();

// ---- the component behind it

struct UnzipOptions {
  std::string archivePath;
  std::string targetFolder;            // "" : the current folder
  bool alwaysOverwrite = true;         // false: never replace a file newer than its member
  std::vector<std::string> patterns;   // member names to extract (shell patterns); empty: all
  std::function<void(const std::string& text)> message;  // one call per line, ending in LF
  const std::atomic<bool>* abort = nullptr;               // checked between members and blocks
};

struct UnzipSummary {
  bool opened = false;   // the archive was read as ZIP
  bool aborted = false;
  int extracted = 0;     // files, folders and links written
  int skipped = 0;       // refused names, newer existing files, unsupported members
  int failed = 0;        // members that could not be read or written
};

UnzipSummary UnzipArchive(const UnzipOptions& options);

// Why a member name cannot be used as a path under the target folder.
enum class MemberNameFault { None, Empty, Absolute, LeavesFolder };

// The folder levels and file name of a member name, with "\\" read as "/",
// empty and "." levels dropped and ".." taking back the level before it.
MemberNameFault SplitMemberName(std::string_view name, std::vector<std::string>* parts);

// Whether a member name matches a shell pattern as fnmatch() without flags
// takes it: "*" any run of characters ("/" too), "?" one character, "[...]"
// one of a set (ranges "a-z", "!" or "^" first for the others, "]" first
// for itself), "\\" makes the next character plain. A character is one
// UTF-8 sequence; a "[" without its "]" is a plain "[".
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Where an archive stored in `path` ends: just after the end record of its
// central directory (and its comment), so that whatever follows (a signature
// block) is not read as part of it. -1 when no valid end record is found.
std::int64_t FindZipEnd(const std::string& path);

}  // namespace qlx
