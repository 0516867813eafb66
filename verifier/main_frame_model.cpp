/*
 * Builds the main window's strings and keeps its recent-file list, with no toolkit calls. The free
 * functions hold no changing state: each result follows from the arguments, the command table or a
 * fixed filter table. The list lives in memory, most recent first, and touches the profile just in
 * Load and Save, so a change made by Add or Remove lasts only if Save follows.
 */
#include "verifier/main_frame_model.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"

namespace qlx {

const char* RecentFilePrompt(int index) {
  // The recent-file commands must have consecutive ids, since the index is added to the first one.
  const Command* c = FindCommand(kCmdRecentFile1 + index);
  return c ? c->prompt : "";
}

std::string WindowTitle(const std::string& currentFile) {
  std::string title = "Quillseal(tm) Verifier 1.2";
  if (!currentFile.empty()) title += " [" + currentFile + "]";
  return title;
}

const std::vector<FileFilter>& CheckDialogFilters() {
  static const std::vector<FileFilter> filters = {
      {"All Files (*.*)", "*.*"},
      {"ZIP Archives (*.zip)", "*.zip"},
      {"Executables (*.exe)", "*.exe"},
      {"Text Files (*.txt;*.html;*.htm)", "*.txt;*.html;*.htm"},
      {"Word Documents(*.doc;*.wpd)", "*.doc;*.wpd"},
  };
  return filters;
}

std::string CheckDialogWildcard() {
  std::string out;
  for (const FileFilter& f : CheckDialogFilters()) {
    if (!out.empty()) out += '|';
    const std::string pattern = f.pattern;
    out += std::string(f.name) + "|" + (pattern == "*.*" ? std::string("*") : pattern);
  }
  return out;
}

int ProgressPercent(std::int64_t done, std::int64_t total) {
  // Testing the total first keeps the division from zero: 5 of 0 gives 0, not 100.
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  // done < total, so done x 100 fits in 128 bits for any 64-bit size.
  return static_cast<int>((static_cast<__int128>(done) * 100) / total);
}

std::string CutDroppedPath(const std::string& path) {
  return path.substr(0, std::min(path.size(), platform::kMaxPath));
}

std::string AbbreviatePath(const std::string& path, std::size_t limit) {
  if (path.size() <= limit) return path;
  const std::size_t lastSep = path.rfind(platform::kSep);
  const std::string name = lastSep == std::string::npos ? path : path.substr(lastSep + 1);
  // A name over the limit comes back whole, so the result can be longer than `limit`.
  if (lastSep == std::string::npos || name.size() > limit) return name;
  const std::string root = path[0] == platform::kSep ? std::string(1, platform::kSep) : std::string();
  // Drop leading levels until root + "..." + "/" + the rest fits.
  std::size_t from = root.size();
  // With limit 20, "/usr/share/doc/pkg/readme.txt" tries 29 characters, then 23, then returns
  // "/.../pkg/readme.txt" at 19.
  while (from <= lastSep) {
    const std::size_t sep = path.find(platform::kSep, from);
    if (sep == std::string::npos) break;
    const std::string candidate = root + "..." + path.substr(sep);
    if (candidate.size() <= limit) return candidate;
    from = sep + 1;
  }
  return name;
}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  // Erasing before inserting keeps a path from being listed twice; the comparison is exact, so
  // case matters.
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > static_cast<std::size_t>(size_)) entries_.resize(static_cast<std::size_t>(size_));
}

void RecentFileList::Remove(int index) {
  if (index >= 0 && index < static_cast<int>(entries_.size())) entries_.erase(entries_.begin() + index);
}

std::string RecentFileList::MenuText(int index) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return "";
  std::string text = "&" + std::to_string(index + 1) + " ";
  // Doubling comes after shortening, so the limit counts the characters shown, not the added "&".
  for (char c : AbbreviatePath(entries_[static_cast<std::size_t>(index)])) {
    text += c;
    if (c == '&') text += '&';
  }
  return text;
}

void RecentFileList::Load() {
  entries_.clear();
  for (int i = 1; i <= size_; ++i) {
    const std::string v = profile_.GetProfileString(kRecentFileSection, "File" + std::to_string(i), "");
    // Gaps close up: with File2 empty, File3 becomes the second entry.
    if (!v.empty()) entries_.push_back(v);
  }
}

void RecentFileList::Save() const {
  // Runs over every place, not just the filled ones; otherwise Load would bring back removed
  // entries.
  for (int i = 1; i <= size_; ++i) {
    const std::string entry = "File" + std::to_string(i);
    if (i <= static_cast<int>(entries_.size())) {
      profile_.WriteProfileString(kRecentFileSection, entry, entries_[static_cast<std::size_t>(i - 1)]);
    } else {
      profile_.DeleteProfileEntry(kRecentFileSection, entry);
    }
  }
}

}  // namespace qlx
