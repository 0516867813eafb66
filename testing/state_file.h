// Test-only: the state file through which a test copy of qlver tells the
// window tests what its windows show (the writer is linked into that copy
// only, never into the shipped qlver). One codec serves the writer and the
// readers: "key=value" lines, some keys many times, texts with C escapes
// (\r \n \t \\); the file is replaced whole each time (a temporary file
// renamed over it), so a reader never sees half of it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qlx::testing {

// The environment variable that names the state file; the view's state is
// written there, a dialog's to the same path with ".dialog" added, and the
// reports' log to it with ".log" added.
inline constexpr char kStateFileVariable[] = "QLX_TEST_STATE_FILE";

std::string EscapeStateText(const std::string& text);
std::string UnescapeStateText(const std::string& text);

// Replaces `path` whole with `text`.
void ReplaceStateFile(const std::string& path, const std::string& text);

// The reports' log beside the state file `statePath` (".log" added): a line
// "<number> <kind> <first body line>" for every report shown, and
// "<number> progress <percent>" each time a check's progress bar reaches the
// next tenth.
void AppendReportLine(const std::string& statePath, int report, const std::string& kind,
                      const std::string& firstLine);
void AppendProgressLine(const std::string& statePath, int report, int percent);
// The reports shown so far, "<kind> <first body line>", oldest first.
std::vector<std::string> ReadReportLog(const std::filesystem::path& stateFile);
// The progress bar's positions as each new tenth was reached.
std::vector<int> ReadProgressLog(const std::filesystem::path& stateFile);

// A state file as read back; values are kept as written (escaped).
struct StateFile {
  std::multimap<std::string, std::string> values;

  bool Has(const std::string& key) const { return values.count(key) != 0; }
  // The first value of `key`, as written; "" when missing.
  std::string Raw(const std::string& key) const;
  // The first value of `key`, unescaped; "" when missing.
  std::string Get(const std::string& key) const { return UnescapeStateText(Raw(key)); }
  // The first value of `key` as a number; -1 when missing.
  int Int(const std::string& key) const;
  // Every value of `key` in the file's order, as written.
  std::vector<std::string> All(const std::string& key) const;
};

// An empty StateFile when `file` does not exist.
StateFile ReadStateFile(const std::filesystem::path& file);

// `s` cut at `sep` into at most `parts` fields (the last keeps the rest).
std::vector<std::string> SplitStateFields(const std::string& s, char sep, std::size_t parts);

}  // namespace qlx::testing
