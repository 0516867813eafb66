#include "verifier/main_frame_model.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"

namespace qlx {

const std::vector<CommandText>& CommandTexts() {
  static const std::vector<CommandText> texts = {
      {kCmdCheckSignature, "&Check Signature\tCtrl+C",
       "Check a file for data integrity and verify the digital signature attached.",
       "Check Signature (Ctrl+C)"},
      {kCmdRecover, "&Recover\tCtrl+R", "Recover the orignal file that was signed",
       "Recover the original file signed (Ctrl+R)"},
      {kCmdOpenOrRun, "&Open or Run\tCtrl+O",
       "Run the file if it is executable, otherwise open it with an application.", "Open or Run(Ctrl+O)"},
      {kCmdUnzip, "&Unzip\tCtrl+U", "Unzip the file it is a ZIP archive",
       "Unzip the file if it is a ZIP archive (Ctrl+U)"},
      {kCmdLookUp, "&Look up Signatrue in ID Server\tCtrl+I",
       "Check if the signature is listed in the Signature ID Server", "Look up Signature in ID Server(Ctrl+I)"},
      {kCmdAbort, "Abort the Operation", "Abort a lengthy operation, when you are impatient to wait.",
       "Abort a length operation."},
      {kCmdExit, "E&xit", "Quit the application; prompts to save documents", "Exit"},
      {kCmdViewCertificates, "&View Notary Certificates\tCtrl+V",
       "View notary certificates certifying the signer's identity", "View Notary Certificates (Ctrl+V)"},
      {kCmdViewToolbar, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar"},
      {kCmdViewStatusBar, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar"},
      {kCmdShellVerb, "Verifier Shortcut", "Enable/Disable right-mouse-clicking shortcut \"Verify Signature\"", ""},
      {kCmdAdd, "&Add Signature to Trusted List", "Add Signature to the Trusted List",
       "Add Signature to the Trusted List"},
      {kCmdDelete, "&Delete Signature from Trusted List", "Delete Signature from the Trusted List",
       "Delete Signature from the Trusted List"},
      {kCmdListAll, "&List All Entries in Tusted List\tCtrl+L", "List All Trusted Signatures",
       "List All Entries in Trusted List (Ctrl+L)"},
      {kCmdHelpTopics, "&Help Topics", "List Help topics", "Help Topics"},
      {kCmdAbout, "&About Quillseal Verifier", "Display program information, version number and copyright",
       "About"},
  };
  return texts;
}

const CommandText* FindCommandText(int id) {
  for (const CommandText& c : CommandTexts()) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const std::vector<MenuText>& MenuTexts() {
  static const std::vector<MenuText> menus = {
      {"&File",
       {kCmdCheckSignature, kCmdRecover, kCmdOpenOrRun, kCmdUnzip, 0, kCmdLookUp, 0, kCmdRecentFile1, 0, kCmdAbort,
        kCmdExit}},
      {"&View", {kCmdViewCertificates, kCmdViewToolbar, kCmdViewStatusBar, kCmdShellVerb}},
      {"&Trusted-List", {kCmdAdd, kCmdDelete, kCmdListAll}},
      {"&Help", {kCmdHelpTopics, 0, kCmdAbout}},
  };
  return menus;
}

const char* RecentFilePrompt(int index) { return index == 0 ? "Check this file" : "Open this document"; }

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
  if (lastSep == std::string::npos || name.size() > limit) return name;
  const std::string root = path[0] == platform::kSep ? std::string(1, platform::kSep) : std::string();
  // Drop leading levels until root + "..." + "/" + the rest fits.
  std::size_t from = root.size();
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
    if (!v.empty()) entries_.push_back(v);
  }
}

void RecentFileList::Save() const {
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
