// The record of a run's temporary files: its name, its lines and the names
// of the files it may list, the same on every system. A record lies in the
// user's own folder but is read as hostile: whatever does not parse is
// skipped, never guessed at.
#pragma once

#include <sys/types.h>  // pid_t

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qlx::platform::record {

// A record is a few lines a run; one that grew beyond this is not ours.
inline constexpr std::size_t kMaxSize = 1 << 20;
// The first line: this, then what tells this boot (empty where the start
// time alone tells a run).
inline constexpr char kHeader[] = "quillseal-run 1 ";

// "run-<pid>-<start>"
std::string Name(pid_t pid, unsigned long long start);
bool ParseName(std::string_view name, pid_t* pid, unsigned long long* start);

// A name CreateTempFile gives in a run of `pid`: "<program>-<pid>-XXXXXX",
// the program's name of letters, digits, "." and "_".
bool IsTempNameOf(std::string_view name, pid_t pid);

// One file of a record: "<volume> <file> <path>" (device and inode on POSIX,
// volume serial and file index on Windows).
struct Entry {
  unsigned long long volume = 0, file = 0;
  std::string path;
};
std::string EntryLine(const Entry& e);
// The header's text after kHeader ("" when the first line is none), and the
// entries of the lines after it whose numbers parse and whose path is
// non-empty; a last line without its end (cut short by the end of the run)
// is not taken.
std::vector<Entry> ParseEntries(std::string_view text, std::string* header);

bool AllDigits(std::string_view s, std::size_t maxLen);

}  // namespace qlx::platform::record
