/*
 * Finds the user's desktop and menu folders and writes desktop entry files. A folder comes from
 * the stored registry value first, then from the XDG environment and settings.
 * CreateShortcutFile() builds the argument list, quotes it for Exec, escapes each text as a
 * desktop entry string and writes the file in one go. No state is kept here between calls.
 */
#include "platform/shell.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii_case.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/xdg.h"

namespace qlx::platform {
namespace {

// A lone "/" is kept: "/a//" becomes "/a", but "//" becomes "/".
std::string NoFinalSep(std::string s) {
  while (s.size() > 1 && s.back() == kSep) s.pop_back();
  return s;
}

// The desktop folder: $XDG_DESKTOP_DIR, the user-dirs.dirs setting, ~/Desktop.
std::string DesktopFolder() {
  const char* env = std::getenv("XDG_DESKTOP_DIR");
  if (env && *env == '/') return NoFinalSep(env);
  const std::string home = NoFinalSep(HomeFolder());
  const std::string config = xdg::ConfigDirs().front();
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // home has no final separator, so "$HOME/Desk" with home "/home/u" becomes "/home/u/Desk".
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // A relative or empty value is passed over, and a later line may still give the folder.
    if (!v.empty() && v[0] == '/') return NoFinalSep(v);
  }
  return home + "/Desktop";
}

std::string DataHome() {
  const char* env = std::getenv("XDG_DATA_HOME");
  if (env && *env == '/') return NoFinalSep(env);
  // No "/" is added here: HomeFolder() has to end in one.
  return HomeFolder() + ".local/share";
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  // stat follows symbolic links, so a link to a program counts. Any one of the three execute bits
  // is enough.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::string DesktopEntryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> ShellFolder(const std::string& valueName) {
  if (const auto v = Registry::GetValue(RootKey::HKCU, kShellFoldersKey, valueName)) {
    // A stored integer ends the search: the XDG folders are for a missing value only.
    if (v->type == ValueType::Dword) return std::nullopt;
    return v->text;
  }
  if (EqualIgnoringAsciiCase(valueName, "Desktop")) return DesktopFolder();
  if (EqualIgnoringAsciiCase(valueName, "Start Menu") || EqualIgnoringAsciiCase(valueName, "Programs"))
    return DataHome() + "/applications";
  return std::nullopt;
}

std::string ShortcutPath(const std::string& linkFolder, const std::string& linkName) {
  std::string path = linkFolder;
  if (path.empty() || path.back() != kSep) path += kSep;
  return path + linkName + ".desktop";
}

bool CreateShortcutFile(const std::string& shortcutPath, const std::string& target,
                        const std::string& arguments, const std::string& description,
                        const std::string& icon, const std::string& categories) {
  if (shortcutPath.empty() || target.empty()) return false;
  std::vector<std::string> args;
  if (IsExecutableFile(target)) {
    args.push_back(target);
    // The target goes in whole, so its spaces do not split it; only the arguments are split.
    for (std::string& a : detail::SplitArguments(arguments)) args.push_back(std::move(a));
  } else {
    // A document: opened with the user's application for it.
    args = {"xdg-open", target};
  }
  std::string text = "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.0\n"
                     "Name=" + DesktopEntryString(description) + "\n"
                     "Comment=" + DesktopEntryString(description) + "\n"
                     "Exec=" + DesktopEntryString(xdg::QuoteExec(args)) + "\n"
                     "Terminal=false\n";
  if (!icon.empty()) text += "Icon=" + DesktopEntryString(icon) + "\n";
  if (!categories.empty()) text += "Categories=" + DesktopEntryString(categories) + "\n";
  {
    std::ofstream out(shortcutPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Forces buffered text out, so that a full disk shows in the check below rather than in the
    // destructor, which reports nothing.
    out.flush();
    if (!out) return false;
  }
  return ::chmod(shortcutPath.c_str(), 0755) == 0;
}

bool OpenFolderWindow(const std::string& folder) { return StartProcess({"xdg-open", folder}); }

}  // namespace qlx::platform
