#include "platform/paths.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/messagebox.h"

namespace qlx::platform {
namespace {

constexpr std::size_t kMaxKeyPath = 1999;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (Lower(s[s.size() - t.size() + i]) != Lower(t[i])) return false;
  return true;
}

// The levels of a key path as the Windows routines see them: every "\\"
// splits, so empty levels stay (and open the same key again).
std::vector<std::string> Levels(const std::string& path) {
  std::vector<std::string> levels;
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = path.find('\\', i);
    levels.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return levels;
    i = j + 1;
  }
}

std::string Join(const std::string& parent, const std::string& level) {
  if (level.empty()) return parent;
  return parent.empty() ? level : parent + "\\" + level;
}

// Opens each level in turn; false at the first that is missing. `reached`
// receives the path of the last level opened.
bool Walk(RootKey root, const std::vector<std::string>& levels, std::size_t count,
          std::string* reached) {
  std::string cur;
  for (std::size_t i = 0; i < count; ++i) {
    cur = Join(cur, levels[i]);
    if (!levels[i].empty() && !Registry::KeyExists(root, cur)) return false;
  }
  *reached = cur;
  return true;
}

// The path as the length-limited routines use it; false when empty.
bool LimitedPath(const std::string& path, std::string* out) {
  *out = path.substr(0, kMaxKeyPath);
  if (out->empty()) return false;
  if (out->back() == '\\') out->pop_back();
  return true;
}

}  // namespace

namespace detail {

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

std::string FolderOfPath(const std::string& path) { return detail::FolderOfPath(path, kSep, false); }

int EnsureFolder(const std::string& folder, bool showMessage) {
  // An empty folder name searches the current folder, which always exists.
  if (FolderExists(folder.empty() ? std::string(".") : folder)) return 1;
  if (!folder.empty() && ::mkdir(folder.c_str(), 0777) == 0) return 2;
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
  const std::size_t first = p.find(kSep);
  int result = 1;
  for (std::size_t i = first + 1; i < p.size(); ++i) {
    if (p[i] != kSep) continue;
    result = EnsureFolder(p.substr(0, i + 1), showMessage);
    if (result == 0) return 0;
  }
  return result;
}

int KeyPathExists(RootKey root, const std::string& path) {
  std::string p;
  if (!LimitedPath(path, &p)) return -99;
  const std::vector<std::string> levels = Levels(p);
  std::string reached;
  return Walk(root, levels, levels.size(), &reached) ? 1 : 0;
}

int OpenPathCreate(RootKey root, const std::string& path, const std::string& name, RegKey* key) {
  const std::vector<std::string> levels = Levels(path);
  std::string reached;
  if (!Walk(root, levels, levels.size(), &reached)) return -103;
  const std::string target = name.empty() ? reached : Join(reached, name);
  if (!Registry::CreateKey(root, target)) return -104;
  if (key) {
    key->root = root;
    key->path = target;
  }
  return 0;
}

int RegisterShellVerb(const std::string& verb, const std::string& menuText,
                      const std::string& command) {
  RegKey key;
  // Windows always has the class "*"; this registry starts empty, so make it.
  OpenPathCreate(RootKey::HKCR, "", "*", &key);
  OpenPathCreate(RootKey::HKCR, "*", "shell", &key);
  int rc = OpenPathCreate(RootKey::HKCR, "*\\shell", verb, &key);
  if (rc != 0) return rc;
  if (!key.SetString("", menuText)) return -100;
  rc = OpenPathCreate(RootKey::HKCR, "*\\shell\\" + verb, "command", &key);
  if (rc != 0) return rc;
  if (!key.SetString("", command)) return -101;
  return 0;
}

int DeleteKeyPath(RootKey root, const std::string& path) {
  std::string p;
  if (!LimitedPath(path, &p)) return -99;
  const std::vector<std::string> levels = Levels(p);
  std::string parent;
  if (!Walk(root, levels, levels.size() - 1, &parent)) return -101;
  if (levels.back().empty()) return -102;  // names no key to delete
  return Registry::DeleteKey(root, Join(parent, levels.back())) ? 0 : -102;
}

}  // namespace qlx::platform
