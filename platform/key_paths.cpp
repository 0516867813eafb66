#include "platform/key_paths.h"

#include <vector>

namespace qlx::platform {
namespace {

constexpr std::size_t kMaxKeyPath = 1999;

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
  const std::string target = KeyPathTarget(path);
  if (target.empty()) return -102;  // names no key to delete
  return Registry::DeleteKey(root, target) ? 0 : -102;
}

std::string KeyPathTarget(const std::string& path) {
  std::string p;
  if (!LimitedPath(path, &p)) return {};
  const std::vector<std::string> levels = Levels(p);
  if (levels.back().empty()) return {};
  std::string target;
  for (const std::string& level : levels) target = Join(target, level);
  return target;
}

}  // namespace qlx::platform
