/*
 * Finds the program for a file by reading the XDG text files afresh on each call; no state is kept
 * between calls. A file name is matched against the globs to give a MIME type, the type is widened
 * to its aliases and parents, and each candidate is looked up in the mimeapps lists and then in
 * mimeinfo.cache. A desktop id found there counts only if it leads to an entry with a usable Exec
 * value, which can then be split into a command template. Missing files read as empty, so a lookup
 * simply moves on to the next folder.
 */
#include "platform/xdg.h"

#include <cstdlib>
#include <fnmatch.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"

namespace qlx::platform::xdg {
namespace {

// Empty pieces are dropped: "a::b:" gives "a" and "b". Callers rely on this when they read the
// first character of a piece unchecked.
std::vector<std::string> SplitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t j = s.find(sep, i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// A lone "/" stays, so the root folder does not turn into an empty path.
std::string NoFinalSep(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Unset and empty variables look the same to the callers, which then take their defaults.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An absolute $NAME, else the default below the home folder.
std::string HomeDirVar(const char* name, const char* below) {
  const std::string v = Env(name);
  // A relative value is ignored, as the XDG base directory rules ask.
  if (!v.empty() && v[0] == '/') return NoFinalSep(v);
  // Joined without a separator, so HomeFolder() has to end in "/".
  return HomeFolder() + below;
}

// `first` heads the list whatever the variable holds; `fallback` replaces only an unset or empty
// variable, not one whose entries are all relative.
std::vector<std::string> DirList(const std::string& first, const char* listVar, const char* fallback) {
  std::vector<std::string> dirs{first};
  std::string list = Env(listVar);
  if (list.empty()) list = fallback;
  for (const std::string& d : SplitList(list, ':'))
    if (d[0] == '/') dirs.push_back(NoFinalSep(d));
  return dirs;
}

// A file that cannot be opened gives no lines, just like an empty one; the callers need no check
// of their own.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The entries of one group of a key file ("[Group]" then "Key=Value").
std::vector<std::pair<std::string, std::string>> GroupEntries(const std::string& path,
                                                              const std::string& group) {
  std::vector<std::pair<std::string, std::string>> entries;
  bool inGroup = false;
  for (const std::string& raw : ReadLines(path)) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Each header decides anew, so a group that appears twice in the file contributes both
      // parts.
      inGroup = line == "[" + group + "]";
      continue;
    }
    if (!inGroup) continue;
    // Only the first "=" separates: "Exec=env A=b app" has the value "env A=b app".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    entries.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return entries;
}

// First of two layers of escaping: `"\\$x"` in the file becomes `"\$x"` here, and
// ExecToCommandTemplate then reads the quoted `\$` as a plain "$". A single backslash at the end
// of the value is kept.
std::string Unescape(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char e = v[++i];
    switch (e) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += e;  // left for the Exec quoting rules
    }
  }
  return out;
}

// Folders usually carry the execute bit too, hence the test for a regular file.
bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file of a desktop id: "<dir>/applications/<id>", where a "-" of the id
// may also stand for a subfolder ("kde-foo.desktop" in "kde/foo.desktop").
std::optional<std::string> FindDesktopFile(const std::string& id) {
  // An id is a bare name; a "/" in it could lead out of the applications folder.
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& dir : DataDirs()) {
    std::vector<std::string> names{id};
    // `names` grows while it is walked, hence the index and the copy of the name: push_back may
    // move the strings. "a-b-c.desktop" is tried as it stands, then as "a/b-c.desktop" and
    // "a-b/c.desktop", and from the former as "a/b/c.desktop".
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name = names[i];
      const std::string path = dir + "/applications/" + name;
      if (FileExists(path)) return path;
      for (std::size_t d = name.find('-'); d != std::string::npos; d = name.find('-', d + 1)) {
        const std::string sub = name.substr(0, d) + "/" + name.substr(d + 1);
        // Only subfolders that exist are followed, and the cap of 16 names per data folder bounds
        // the combinations of an id with many dashes.
        if (FolderExists(dir + "/applications/" + name.substr(0, d)) && names.size() < 16)
          names.push_back(sub);
      }
    }
  }
  return std::nullopt;
}

// Paths in order of precedence, not checked for existence. With XDG_CURRENT_DESKTOP "X:GNOME" each
// folder yields x-mimeapps.list, gnome-mimeapps.list and mimeapps.list; the config folders come
// before the data folders.
std::vector<std::string> MimeappsLists() {
  std::vector<std::string> desktops;
  for (const std::string& d : SplitList(Env("XDG_CURRENT_DESKTOP"), ':')) {
    std::string lower;
    for (char c : d) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    desktops.push_back(lower);
  }
  std::vector<std::string> files;
  auto add = [&](const std::string& dir) {
    for (const std::string& d : desktops) files.push_back(dir + "/" + d + "-mimeapps.list");
    files.push_back(dir + "/mimeapps.list");
  };
  for (const std::string& dir : ConfigDirs()) add(dir);
  for (const std::string& dir : DataDirs()) add(dir + "/applications");
  return files;
}

// The MIME type itself, its canonical name, then its parents (text/* ends at text/plain).
std::vector<std::string> MimeCandidates(const std::string& mimeType) {
  std::vector<std::string> out{mimeType};
  const std::vector<std::string> dirs = DataDirs();
  for (const std::string& dir : dirs) {
    for (const std::string& line : ReadLines(dir + "/mime/aliases")) {
      const auto parts = SplitList(line, ' ');
      if (parts.size() == 2 && parts[0] == mimeType) out.push_back(parts[1]);
    }
  }
  // Parents are appended to the list being walked, so nearer ancestors come before farther ones.
  // The `seen` test keeps a cycle in the subclasses files from looping, and the size limit bounds
  // the walk.
  for (std::size_t i = 0; i < out.size() && out.size() < 32; ++i) {
    for (const std::string& dir : dirs) {
      for (const std::string& line : ReadLines(dir + "/mime/subclasses")) {
        const auto parts = SplitList(line, ' ');
        if (parts.size() == 2 && parts[0] == out[i]) {
          bool seen = false;
          for (const std::string& o : out) seen = seen || o == parts[1];
          if (!seen) out.push_back(parts[1]);
        }
      }
    }
  }
  if (mimeType.rfind("text/", 0) == 0 && mimeType != "text/plain") {
    bool seen = false;
    for (const std::string& o : out) seen = seen || o == "text/plain";
    if (!seen) out.push_back("text/plain");
  }
  return out;
}

// The lists may name programs that are gone, so an id counts only if its entry file is found and
// DesktopEntryExec accepts it. An empty `removed` turns the first test off.
std::optional<std::string> Installed(const std::string& id, const std::set<std::string>& removed) {
  if (removed.count(id)) return std::nullopt;
  const auto file = FindDesktopFile(id);
  if (file && DesktopEntryExec(*file)) return file;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> DataDirs() {
  return DirList(HomeDirVar("XDG_DATA_HOME", ".local/share"), "XDG_DATA_DIRS",
                 "/usr/local/share:/usr/share");
}

std::vector<std::string> ConfigDirs() {
  return DirList(HomeDirVar("XDG_CONFIG_HOME", ".config"), "XDG_CONFIG_DIRS", "/etc/xdg");
}

std::string MimeTypeOfName(const std::string& fileName) {
  std::string name = fileName;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty()) return "";
  // Below zero, so that a glob of weight 0 can still win.
  int bestWeight = -1;
  std::size_t bestLength = 0;
  std::string best;
  for (const std::string& dir : DataDirs()) {
    std::vector<std::string> lines = ReadLines(dir + "/mime/globs2");
    // The choice is made per folder: the older file is read only where globs2 is missing or empty.
    // It has no weights, so its globs get 50, the default weight of shared-mime-info.
    const bool old = lines.empty();
    if (old) lines = ReadLines(dir + "/mime/globs");
    for (const std::string& line : lines) {
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> f = SplitList(line, ':');
      int weight = 50;
      std::string type, glob;
      bool caseSensitive = false;
      if (old) {
        if (f.size() < 2) continue;
        type = f[0];
        // The rest of the line after "type:", so a glob with a ":" in it stays whole.
        glob = line.substr(f[0].size() + 1);
      } else {
        if (f.size() < 3) continue;
        weight = std::atoi(f[0].c_str());
        type = f[1];
        glob = f[2];
        caseSensitive = f.size() > 3 && f[3].find("cs") != std::string::npos;
      }
      if (type == "__NOGLOBS__") continue;
      if (::fnmatch(glob.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) != 0) continue;
      // The higher weight wins, then the longer glob: at equal weight "x.tar.gz" takes the type of
      // "*.tar.gz" (8 characters) over that of "*.gz" (4). On a full tie the first one found
      // stays, which favours the earlier folder.
      if (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength)) {
        bestWeight = weight;
        bestLength = glob.size();
        best = type;
      }
    }
  }
  return best;
}

std::optional<std::string> DefaultApplication(const std::string& mimeType) {
  if (mimeType.empty()) return std::nullopt;
  const std::vector<std::string> lists = MimeappsLists();
  // One candidate goes through all sources before the next is tried, so a cache entry for the type
  // itself beats an explicit default for its parent.
  for (const std::string& mime : MimeCandidates(mimeType)) {
    // Gathered from all lists before the other groups are read, and separately for each candidate
    // type.
    std::set<std::string> removed;
    for (const std::string& list : lists)
      for (const auto& [k, v] : GroupEntries(list, "Removed Associations"))
        if (k == mime)
          for (const std::string& id : SplitList(v, ';')) removed.insert(id);
    // An explicit default is taken even if the same id is among the removed associations, hence
    // the empty set.
    for (const std::string& list : lists)
      for (const auto& [k, v] : GroupEntries(list, "Default Applications"))
        if (k == mime)
          for (const std::string& id : SplitList(v, ';'))
            if (auto file = Installed(id, {})) return file;
    for (const std::string& list : lists)
      for (const auto& [k, v] : GroupEntries(list, "Added Associations"))
        if (k == mime)
          for (const std::string& id : SplitList(v, ';'))
            if (auto file = Installed(id, removed)) return file;
    // Last resort: the cache names programs whose entries declare the type, here without the
    // removed ones.
    for (const std::string& dir : DataDirs())
      for (const auto& [k, v] : GroupEntries(dir + "/applications/mimeinfo.cache", "MIME Cache"))
        if (k == mime)
          for (const std::string& id : SplitList(v, ';'))
            if (auto file = Installed(id, removed)) return file;
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntryExec(const std::string& desktopFile) {
  std::string exec, type, hidden, tryExec;
  bool haveExec = false;
  // A key given twice takes its last value.
  for (const auto& [k, v] : GroupEntries(desktopFile, "Desktop Entry")) {
    if (k == "Exec") exec = v, haveExec = true;
    else if (k == "Type") type = v;
    else if (k == "Hidden") hidden = v;
    else if (k == "TryExec") tryExec = Unescape(v);
  }
  if (!haveExec || type != "Application" || hidden == "true") return std::nullopt;
  // TryExec with a leading "/" is tested directly; otherwise it must be a bare name found on
  // $PATH.
  if (!tryExec.empty() && !(tryExec[0] == '/' ? IsExecutableFile(tryExec) : FindOnPath(tryExec).has_value()))
    return std::nullopt;
  exec = Unescape(exec);
  // Tested after unescaping, since a value such as "\s" only then turns out to be blank.
  if (Trim(exec).empty()) return std::nullopt;
  return exec;
}

std::optional<CommandTemplate> ExecToCommandTemplate(const std::string& exec) {
  // First the quoting rules split the line into arguments...
  std::vector<std::string> raw;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < exec.size()) {
    while (i < exec.size() && blank(exec[i])) ++i;
    if (i >= exec.size()) break;
    std::string arg;
    // Quotes may open and close within an argument: `a"b c"d` gives "ab cd", and `""` gives an
    // empty argument.
    while (i < exec.size() && !blank(exec[i])) {
      if (exec[i] != '"') {
        arg += exec[i++];
        continue;
      }
      ++i;
      bool closed = false;
      while (i < exec.size()) {
        // Within quotes a backslash escapes only these four characters; before others it stays, as
        // it does outside quotes.
        if (exec[i] == '\\' && i + 1 < exec.size() &&
            std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
          arg += exec[i + 1];
          i += 2;
        } else if (exec[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          arg += exec[i++];
        }
      }
      if (!closed) return std::nullopt;
    }
    raw.push_back(std::move(arg));
  }
  // ...then the field codes of each mark the places of the file; every other
  // field code (%i %c %k and the deprecated ones) is dropped.
  using Code = CommandTemplate::Code;
  CommandTemplate tmpl = CommandTemplate::FromArguments(raw, [](char c) {
    return c == 'f' || c == 'F' || c == 'u' || c == 'U' ? Code::Place : c == '%' ? Code::Percent : Code::Drop;
  });
  if (tmpl.empty()) return std::nullopt;
  return tmpl;
}

// Counterpart of ExecToCommandTemplate: "%" is doubled so that it is not read as a field code,
// then quotes are added where needed. "50%" becomes `50%%` and "a$b" becomes `"a\$b"`.
std::string QuoteExec(const std::vector<std::string>& args) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out += ' ';
    std::string a;
    for (char c : args[k]) {
      if (c == '%') a += "%%";
      else a += c;
    }
    // Control characters are quoted too: bare, a line end or a blank that a
    // reader trims would not come back.
    bool control = false;
    // The cast keeps UTF-8 bytes, negative where char is signed, from passing as control
    // characters.
    for (char c : a) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    // An empty argument is quoted as well, or it would vanish between the blanks.
    if (!a.empty() && !control && a.find_first_of(reserved) == std::string::npos) {
      out += a;
      continue;
    }
    out += '"';
    for (char c : a) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::optional<std::string> FindOnPath(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return std::nullopt;
  std::string list = Env("PATH");
  if (list.empty()) list = "/usr/local/bin:/usr/bin:/bin";
  // SplitList drops empty $PATH entries, so the current folder is not searched for them.
  for (const std::string& dir : SplitList(list, ':')) {
    const std::string path = NoFinalSep(dir) + "/" + program;
    if (IsExecutableFile(path)) return path;
  }
  return std::nullopt;
}

}  // namespace qlx::platform::xdg
