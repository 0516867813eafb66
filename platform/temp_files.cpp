/*
 * Turns a run's record into text and back. The writing side builds the record's file name and its
 * entry lines; the reading side takes both apart again and accepts only strict decimal fields. The
 * sweep of dead runs parses the name first, since the process id found there decides which listed
 * paths pass the temporary-name check. Nothing here touches the file system or keeps state.
 */
#include "platform/temp_files_record.h"

#include <cstdlib>

namespace qlx::platform::record {

bool AllDigits(std::string_view s, std::size_t maxLen) {
  if (s.empty() || s.size() > maxLen) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Name(pid_t pid, unsigned long long start) {
  return "run-" + std::to_string(pid) + "-" + std::to_string(start);
}

bool ParseName(std::string_view name, pid_t* pid, unsigned long long* start) {
  if (name.substr(0, 4) != "run-") return false;
  name.remove_prefix(4);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view p = name.substr(0, dash), t = name.substr(dash + 1);
  // The limits keep the conversions below from overflowing: nine digits fit a 32-bit pid_t,
  // nineteen fit 64 bits. A further dash lands in the second part and fails as a non-digit.
  if (!AllDigits(p, 9) || !AllDigits(t, 19)) return false;
  *pid = static_cast<pid_t>(std::strtol(std::string(p).c_str(), nullptr, 10));
  *start = std::strtoull(std::string(t).c_str(), nullptr, 10);
  return *pid > 0;
}

bool IsTempNameOf(std::string_view name, pid_t pid) {
  const std::string tail = "-" + std::to_string(pid) + "-";
  // Leaves room for six final characters and at least one of the program's name, so the
  // subtraction below cannot wrap. For "prog-12-AbC123" and pid 12, `at` is 14 - 6 - 4 = 4.
  if (name.size() < tail.size() + 7) return false;
  const std::size_t at = name.size() - 6 - tail.size();
  if (name.substr(at, tail.size()) != tail) return false;
  for (const char c : name.substr(name.size() - 6)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  const std::string_view program = name.substr(0, at);
  if (program.size() > 64) return false;
  for (const char c : program) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
      return false;
  }
  return true;
}

std::string EntryLine(const Entry& e) {
  // The path goes last and unescaped: it may hold blanks, but a line feed would split the entry,
  // so callers must keep such paths out.
  return std::to_string(e.volume) + " " + std::to_string(e.file) + " " + e.path + "\n";
}

std::vector<Entry> ParseEntries(std::string_view text, std::string* header) {
  std::vector<Entry> entries;
  const std::size_t firstEnd = text.find('\n');
  const std::string_view first = text.substr(0, firstEnd);
  constexpr std::size_t kHeaderLen = sizeof kHeader - 1;
  *header = first.substr(0, kHeaderLen) == kHeader ? std::string(first.substr(kHeaderLen)) : std::string();
  // The first line is never read as an entry, even when it is no header.
  std::size_t at = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t s1 = line.find(' ');
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string_view::npos) continue;
    const std::string_view volume = line.substr(0, s1), file = line.substr(s1 + 1, s2 - s1 - 1);
    const std::string_view path = line.substr(s2 + 1);
    // A NUL would cut the path short once it is passed on as a C string.
    if (!AllDigits(volume, 20) || !AllDigits(file, 20) || path.empty() || path.find('\0') != std::string_view::npos)
      continue;
    Entry e;
    e.volume = std::strtoull(std::string(volume).c_str(), nullptr, 10);
    e.file = std::strtoull(std::string(file).c_str(), nullptr, 10);
    e.path = std::string(path);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace qlx::platform::record
