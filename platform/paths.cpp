/*
 * Judges files by the end of their name, cuts paths down to their folder part and creates missing
 * folders. Kinds and folder parts come from the text alone; only the folder creation asks the file
 * system, through platform/files.h. EnsureFolderPath walks a path from the top and hands each
 * level to EnsureFolder, so a parent exists before its child is tried.
 */
#include "platform/paths.h"

#include "platform/files.h"
#include "platform/messagebox.h"

namespace qlx::platform {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (Lower(s[s.size() - t.size() + i]) != Lower(t[i])) return false;
  return true;
}

}  // namespace

namespace detail {

// Scans from the end, so the last separator or drive colon decides. With driveColons, "C:file.txt"
// stops at index 1 and gives "C:\".
std::string FolderOfPath(const std::string& path, char sep, bool driveColons) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (driveColons && path[i] == ':') return path.substr(0, i + 1) + sep;
    if (path[i] == sep) return i > 0 ? path.substr(0, i + 1) : std::string(1, sep);
  }
  return std::string(1, sep);
}

}  // namespace detail

FileKind FileKindOf(const std::string& path) {
  if (path.size() < 4) return kFileKindUnusable;
  if (EndsWithIgnoringCase(path, ".exe")) return kFileKindExe;
  if (EndsWithIgnoringCase(path, ".zip")) return kFileKindZip;
  return kFileKindOther;
}

// The drive rule (a ":" ends the folder part) holds where drives exist.
std::string FolderOfPath(const std::string& path) { return detail::FolderOfPath(path, kSep, kSep == '\\'); }

int EnsureFolder(const std::string& folder, bool showMessage) {
  // An empty folder name searches the current folder, which always exists.
  if (FolderExists(folder.empty() ? std::string(".") : folder)) return 1;
  if (!folder.empty() && CreateFolder(folder)) return 2;
  if (showMessage) {
    MessageBox("Folder: " + folder + "\n" + "does not exist and cannot be created.\n",
               "ERROR - Cannot Create New Folder.", MbButtons::Ok, MbIcon::Warning);
  }
  return 0;
}

int EnsureFolderPath(const std::string& path, bool showMessage) {
  std::string p = path;
  if (p.empty() || p.back() != kSep) p += kSep;
  if (p.size() > kMaxPath) return 0;
  // The path ends with kSep by now, so this finds one. "/a/b" has become "/a/b/": first is 0 and
  // the loop tries "/a/", then "/a/b/". "rel/" has no further separator and returns 1.
  const std::size_t first = p.find(kSep);
  int result = 1;
  for (std::size_t i = first + 1; i < p.size(); ++i) {
    if (p[i] != kSep) continue;
    result = EnsureFolder(p.substr(0, i + 1), showMessage);
    if (result == 0) return 0;
  }
  return result;
}

}  // namespace qlx::platform
