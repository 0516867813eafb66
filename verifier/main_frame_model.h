// The main window's texts and rules that need no toolkit (its window is
// verifier/gui/main_frame.h): the window title, the Check Signature dialog's
// filters, the recent-file list kept in the settings profile, the progress
// percentage and the cut of a dropped path. The commands, with their menus,
// texts and tools, are in verifier/commands.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "verifier/commands.h"

namespace qlx {

inline constexpr int kRecentFileCount = 3;
inline constexpr int kMainResource = 128;
inline constexpr int kAboutResource = 100;

// The report's context menu: the report as qlcheck prints it (also
// Ctrl+Shift+C; Ctrl+C stays Check Signature), and its Signature ID.
inline constexpr const char* kCopyReportTextCaption = "Copy Report Text\tCtrl+Shift+C";
inline constexpr const char* kCopySignatureIdCaption = "Copy Signature ID";

// The prompt of recent-file entry `index` (0-based), from its command.
const char* RecentFilePrompt(int index);

inline constexpr const char* kIdlePrompt = "For Help, press F1";
inline constexpr const char* kAboutTitle = "About Quillseal Verifier 1.2";
inline constexpr const char* kAboutLine = "Quillseal Verifier 1.2";
inline constexpr const char* kAbortQuestion = "I am still busy checking file integrity. Do you want to abort?";
inline constexpr const char* kAbortTitle = "Abort Operation?";
inline constexpr const char* kCheckDialogTitle = "Open the File You Want to Check...";

// "Quillseal(tm) Verifier 1.2", with " [" currentFile "]" when there is one.
std::string WindowTitle(const std::string& currentFile);

// The Check Signature dialog's filters: name, then pattern.
struct FileFilter {
  const char* name;
  const char* pattern;
};
const std::vector<FileFilter>& CheckDialogFilters();
// The filters as a "name|pattern|..." wildcard. "*.*" means every file (as
// it does on Windows), so it becomes "*": the file chooser here would
// otherwise hide names without a dot.
std::string CheckDialogWildcard();

// done x 100 / total, without overflow for any size, kept within 0 to 100.
int ProgressPercent(std::int64_t done, std::int64_t total);

// A dropped path as the view takes it: at most platform::kMaxPath characters
// (every path the system can open keeps its full length).
std::string CutDroppedPath(const std::string& path);

// A path shortened for a menu to `limit` characters: unchanged when it fits;
// otherwise its root, "..." and as many of its last levels as fit; the bare
// file name when not even one level fits.
std::string AbbreviatePath(const std::string& path, std::size_t limit = 30);

// The framework's list of the files checked last, most recent first, kept in
// the profile's section "Recent File List" as "File1" to "File3".
class RecentFileList {
 public:
  explicit RecentFileList(platform::Profile profile, int size = kRecentFileCount)
      : profile_(std::move(profile)), size_(size) {}

  // Puts `path` at the top (moving it when already listed); the oldest drops off.
  void Add(const std::string& path);
  void Remove(int index);
  const std::vector<std::string>& entries() const { return entries_; }
  // The menu text of entry `index`: "&1 " and the shortened path, with every
  // "&" of the path doubled so that it is shown, not taken as an access key.
  std::string MenuText(int index) const;

  void Load();
  // Writes "File1".. for the entries; removes the values of empty places.
  void Save() const;

 private:
  platform::Profile profile_;
  int size_;
  std::vector<std::string> entries_;
};

inline constexpr const char* kRecentFileSection = "Recent File List";

}  // namespace qlx
