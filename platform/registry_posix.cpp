/*
 * Keeps each root as a tree in memory, cached from its text file, and answers the Registry calls
 * from it. A lookup or change takes the process-wide mutex, lets HiveOf pick the root's cache and
 * Refresh compare it with the file, then runs a small lambda on the tree. Lookups go through Read,
 * which takes the file lock only to deal with a damaged file. Changes go through Mutate, which
 * holds that lock from before the refresh until WriteHive has renamed the new file into place, so
 * processes do not overwrite each other's changes. Failures leave their reason in a per-thread
 * string.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii_case.h"
#include "platform/files.h"
#include "platform/temp_files.h"

namespace qlx::platform {
namespace {

// ---- names

struct CaseLess {
  // Two names are the same map key when neither sorts before the other, so this one comparison
  // gives both the case-blind lookup and the listing order.
  bool operator()(const std::string& a, const std::string& b) const { return LessIgnoringAsciiCase(a, b); }
};

// One key with everything below it. A parent owns its children, so erasing a map entry frees the
// whole branch, and a node's address stays the same while its siblings come and go.
struct Node {
  // Spelled as when the key was created; it stays empty for a root, whose path is empty too.
  std::string name;
  std::map<std::string, std::unique_ptr<Node>, CaseLess> subkeys;
  std::map<std::string, RegValue, CaseLess> values;
};

// One string per thread, so another thread's failure cannot replace the reason before it is read.
// Success does not clear it.
thread_local std::string lastError;

// Returns false so that a caller, or a lambda given to Mutate, can record the reason and fail in
// one statement.
bool Fail(const std::string& why) {
  lastError = why;
  return false;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Key names are written between brackets without escapes, so a line break or other control
// character would spoil the file for Parse.
bool ValidKeyName(const std::string& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return !name.empty();
}

// Never creates anything, and returns null at the first missing level. The pointer is good only
// while the mutex is held and that branch is not erased or reloaded.
Node* Find(Node* root, const std::vector<std::string>& parts) {
  Node* n = root;
  for (const std::string& p : parts) {
    auto it = n->subkeys.find(p);
    if (it == n->subkeys.end()) return nullptr;
    n = it->second.get();
  }
  return n;
}

// Adds the missing levels and leaves existing ones with their spelling. `changed` is only ever
// set, never cleared, so it stays false when the whole path was there and Mutate then skips the
// write.
Node* Create(Node* root, const std::vector<std::string>& parts, bool* changed) {
  Node* n = root;
  for (const std::string& p : parts) {
    auto it = n->subkeys.find(p);
    if (it == n->subkeys.end()) {
      auto child = std::make_unique<Node>();
      child->name = p;
      it = n->subkeys.emplace(p, std::move(child)).first;
      *changed = true;
    }
    n = it->second.get();
  }
  return n;
}

// ---- the text format

void Serialize(const Node& n, const std::string& path, std::string* out) {
  // A key without values still gets its line, or it would be lost on reload. The root needs its []
  // line only when it has values, since Parse rejects a value that comes before the first key
  // line.
  if (!path.empty() || !n.values.empty()) {
    *out += "\n[" + path + "]\n";
    for (const auto& [key, v] : n.values) {
      detail::AppendValueLine(out, v);
      *out += '\n';
    }
  }
  for (const auto& [key, child] : n.subkeys)
    Serialize(*child, path.empty() ? child->name : path + "\\" + child->name, out);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at s[*i]; *i moves past the closing quote.
bool ParseQuoted(const std::string& s, std::size_t* i, std::string* out) {
  if (*i >= s.size() || s[*i] != '"') return false;
  ++*i;
  out->clear();
  while (*i < s.size()) {
    const char c = s[(*i)++];
    if (c == '"') return true;
    if (c != '\\') {
      *out += c;
      continue;
    }
    // A backslash as the very last character has nothing to escape and makes the text unreadable.
    if (*i >= s.size()) return false;
    const char e = s[(*i)++];
    switch (e) {
      case '\\': *out += '\\'; break;
      case '"': *out += '"'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'x': {
        // Both digits must be there before they are read: \x1B gives 1 * 16 + 11 = 27.
        if (*i + 1 >= s.size()) return false;
        const int h = HexDigit(s[*i]), l = HexDigit(s[*i + 1]);
        if (h < 0 || l < 0) return false;
        *out += static_cast<char>(h * 16 + l);
        *i += 2;
        break;
      }
      // Unknown escapes are refused rather than kept as text, because writing them back would
      // change the file's meaning.
      default: return false;
    }
  }
  return false;
}

// Fills `root` line by line and stops at the first bad line with the reason in `why`. The tree may
// be half filled by then, so callers pass a fresh Node and use it only on success.
bool Parse(const std::string& text, Node* root, std::string* why) {
  // The key that value lines belong to; null until the first bracketed line.
  Node* current = nullptr;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Accepts files that were saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    line.erase(0, b);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // Comments are skipped and not kept in the tree, so they disappear when the file is next
    // written.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    auto bad = [&](const char* what) {
      *why = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (line[0] == '[') {
      // This also refuses a lone "[", so the subtraction of 2 below cannot wrap around.
      if (line.back() != ']') return bad("a key line must end with ']'");
      const std::string path = line.substr(1, line.size() - 2);
      const std::vector<std::string> parts = SplitPath(path);
      std::size_t names = 0;
      for (const std::string& p : parts) {
        if (!ValidKeyName(p)) return bad("bad key name");
        names += p.size() + 1;
      }
      // SplitPath silently drops empty names, so the lengths are compared to notice them. a\b has
      // length 3 and gives 2 + 2 = 4, which is 3 + 1; with a doubled backslash the length is 4 and
      // 4 is not 5.
      if (!path.empty() && names != path.size() + 1) return bad("empty key name in the path");
      bool changed = false;
      // A key named by a second line is found again, so its further values join the earlier ones.
      current = Create(root, parts, &changed);
      continue;
    }
    if (!current) return bad("a value before the first key line");
    RegValue v;
    std::size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (!ParseQuoted(line, &i, &v.name)) {
      return bad("a value name must be @ or a quoted text");
    }
    // Only @ may stand for the default value, so an explicitly quoted empty name is an error.
    if (v.name.empty() && line[0] == '"') return bad("the default value is written @");
    const std::string rest = line.substr(i);
    if (rest.rfind("=sz:", 0) == 0 || rest.rfind("=expand_sz:", 0) == 0) {
      // The character after the equals sign tells the two forms apart: s for sz, e for expand_sz.
      v.type = rest[1] == 's' ? ValueType::String : ValueType::ExpandString;
      std::size_t q = rest.find(':') + 1;
      // Anything left after the closing quote makes the line bad.
      if (!ParseQuoted(rest, &q, &v.text) || q != rest.size()) return bad("bad string value");
    } else if (rest.rfind("=dword:", 0) == 0) {
      v.type = ValueType::Dword;
      const std::string digits = rest.substr(7);
      // Eight hex digits are 32 bits, so the sum below cannot overflow. For 2a it goes 2, then 2 *
      // 16 + 10 = 42.
      if (digits.empty() || digits.size() > 8) return bad("bad dword value");
      std::uint32_t d = 0;
      for (char c : digits) {
        const int h = HexDigit(c);
        if (h < 0) return bad("bad dword value");
        d = d * 16 + static_cast<std::uint32_t>(h);
      }
      v.dword = d;
    } else {
      return bad("expected =sz:, =expand_sz: or =dword: after the value name");
    }
    std::string key = v.name;
    // When a name is repeated under one key, the last line wins.
    current->values[key] = std::move(v);
  }
  return true;
}

}  // namespace

namespace detail {

// Works on a tree of its own and touches neither files nor the cache. `why` may be null;
// `normalized` must not be, and it is left as it was on failure.
bool ParseRegistryText(const std::string& text, std::string* normalized, std::string* why) {
  Node root;
  std::string reason;
  if (!Parse(text, &root, &reason)) {
    if (why) *why = reason;
    return false;
  }
  normalized->clear();
  Serialize(root, "", normalized);
  return true;
}

}  // namespace detail

namespace {

// ---- files and the cache

constexpr RootKey kRoots[] = {RootKey::HKCR, RootKey::HKCU, RootKey::HKLM,
                              RootKey::HKU,  RootKey::HKCC, RootKey::HKDD};

// The cache of one root. Not loaded means the file must be looked at; loaded and absent means an
// empty root without a file; loaded and not absent means the tree matches the file that `id`
// describes.
struct Hive {
  std::string file;
  Node root;
  bool loaded = false;
  bool absent = true;  // no file when last looked
  int heldFd = -1;     // keeps the loaded file's inode from being reused
  struct stat id {};

  // Drops the tree and closes the held descriptor but keeps the file name. Callers that know the
  // root to be empty set `loaded` again afterwards. Node pointers into the tree, other than to the
  // root node, are invalid after this.
  void Forget() {
    if (heldFd >= 0) ::close(heldFd);
    heldFd = -1;
    loaded = false;
    absent = true;
    root.subkeys.clear();
    root.values.clear();
  }
};

// Guards the hives and the folder name in HiveOf. It is not recursive, so a lambda run by Read or
// Mutate must not call a Registry function that takes it again.
std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

// Variables that are set but empty count as unset, and XDG_CONFIG_HOME is used only when it is an
// absolute path.
std::string FolderFromEnv() {
  std::string dir;
  const char* reg = std::getenv("QLX_REGISTRY_DIR");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (reg && *reg) dir = reg;
  else if (xdg && *xdg == '/') dir = std::string(xdg) + "/quillseal/registry";
  else dir = HomeFolder() + ".config/quillseal/registry";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// The caller must hold Mutex(). A changed folder empties all the caches, since they describe files
// elsewhere; the first call takes the same path because `folder` starts empty. Hives are indexed
// by enumerator value, so the array, kRoots and RootKey must be changed together.
Hive& HiveOf(RootKey root) {
  static std::string folder;
  static Hive hives[6];
  const std::string now = FolderFromEnv();
  if (now != folder) {
    folder = now;
    for (RootKey r : kRoots) {
      Hive& h = hives[static_cast<int>(r)];
      h.Forget();
      h.file = folder + RootName(r) + ".txt";
    }
  }
  return hives[static_cast<int>(root)];
}

// Device and inode notice a file replaced by rename; size and the two times notice one edited in
// place.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

// Tries every prefix that ends at a slash: for /a/b/ that is /a/ and then /a/b/, while the bare /
// is skipped. EEXIST is also what mkdir reports for a plain file of that name, which is why the
// folder is checked at the end.
bool MakeFolders(const std::string& folder) {
  std::string cur;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    cur += folder[i];
    if ((folder[i] == '/' || i + 1 == folder.size()) && cur.size() > 1) {
      if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return FolderExists(folder);
}

// An exclusive advisory lock on "<file>.lock" for as long as it lives.
class FileLock {
 public:
  // Waits until the lock is free. It sits on a separate file because a write replaces the data
  // file, and a lock on the old inode would mean nothing to a process that opens the new one. A
  // constructor cannot return failure, so callers must check ok().
  explicit FileLock(const std::string& file) {
    const std::string dir = file.substr(0, file.rfind('/') + 1);
    if (!MakeFolders(dir)) {
      Fail("cannot create the registry folder " + dir + ": " + std::strerror(errno));
      return;
    }
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      Fail("cannot open " + file + ".lock: " + std::strerror(errno));
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        Fail("cannot lock " + file + ".lock: " + std::strerror(errno));
        ::close(fd_);
        // Makes ok() false and keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // A copy would close the same descriptor twice and release the lock while the other object still
  // relied on it.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

void MoveAside(Hive& h, const std::string& why) {
  char stamp[32];
  const std::time_t t = std::time(nullptr);
  struct tm tmv{};
  localtime_r(&t, &tmv);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
  std::string aside = h.file + ".damaged-" + stamp;
  // rename would replace an existing file, so a free name is looked for first; a second damaged
  // file within the same second gets the suffix -2.
  for (int n = 2; FileExists(aside) || FolderExists(aside); ++n)
    aside = h.file + ".damaged-" + stamp + "-" + std::to_string(n);
  if (::rename(h.file.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr,
                 "qlx registry: %s cannot be read (%s); it was moved aside to %s and the "
                 "root starts empty\n",
                 h.file.c_str(), why.c_str(), aside.c_str());
  } else {
    std::fprintf(stderr,
                 "qlx registry: %s cannot be read (%s) and cannot be moved aside (%s); the "
                 "root is empty until it is mended\n",
                 h.file.c_str(), why.c_str(), std::strerror(errno));
  }
}

// Brings the cache of `h` up to the file's current contents. `locked`: the
// caller holds the file lock (needed to move a damaged file aside, and for
// changes). False when the file exists but cannot be read, or a damaged file
// could not be moved aside: it must then not be replaced.
bool Refresh(Hive& h, bool locked) {
  const int fd = ::open(h.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as an empty root. With other errors there may be contents that a
    // write would destroy, so the call fails.
    if (errno != ENOENT) return Fail("cannot read " + h.file + ": " + std::strerror(errno));
    if (!(h.loaded && h.absent)) {
      h.Forget();
      h.loaded = true;
    }
    return true;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Fail("cannot read " + h.file + ": " + std::strerror(errno));
  }
  // The usual quick path: an unchanged file costs an open and a stat, with no reading or parsing.
  if (h.loaded && !h.absent && SameFile(st, h.id)) {
    ::close(fd);
    return true;
  }
  std::string text;
  if (!ReadAll(fd, &text)) {
    ::close(fd);
    return Fail("cannot read " + h.file + ": " + std::strerror(errno));
  }
  // Parsing into a separate tree leaves the cached one untouched until the new text has proved
  // readable.
  Node fresh;
  std::string why;
  if (Parse(text, &fresh, &why)) {
    // Must come before the assignments, as it clears the tree and closes the descriptor of the
    // previous file.
    h.Forget();
    h.root.subkeys = std::move(fresh.subkeys);
    h.root.values = std::move(fresh.values);
    // The hive owns the descriptor from here on; the other ways out of this function close it.
    h.heldFd = fd;
    h.id = st;
    h.absent = false;
    h.loaded = true;
    return true;
  }
  ::close(fd);
  if (!locked) {
    // Look again under the lock: a writer may have replaced it meanwhile, and
    // only one process may move it aside.
    FileLock lock(h.file);
    if (!lock.ok()) {
      h.Forget();
      h.loaded = false;
      return false;
    }
    // Goes one level deep at most, since the second call has `locked` set. The lock is held until
    // that call has returned.
    return Refresh(h, true);
  }
  MoveAside(h, why);
  h.Forget();
  h.loaded = true;
  // The file is still in its place, so failing here stops Mutate before WriteHive could replace
  // it.
  if (FileExists(h.file)) return Fail("damaged file " + h.file + " cannot be moved aside");
  return true;
}

// Writes the whole tree to a new file and renames it over the old one, so a reader sees either the
// old contents or the new, never a part. The caller must hold the file lock and have refreshed the
// cache under it.
bool WriteHive(Hive& h) {
  std::string text = "; QLX registry: " + h.file.substr(h.file.rfind('/') + 1) +
                     " (see qlxreg --help for the format)\n";
  Serialize(h.root, "", &text);
  // With the owner's pid, so that a later start can remove what a killed
  // write left (RemoveStaleSaveFiles).
  std::string tmp = h.file + ".tmp-" + PidTag() + "XXXXXX";
  // Fills in the X characters with a unique ending. Being in the same folder keeps the rename
  // within one file system.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Fail("cannot create a temporary file beside " + h.file + ": " + std::strerror(errno));
  bool ok = true;
  const char* p = text.data();
  std::size_t left = text.size();
  while (ok && left > 0) {
    // write may take fewer bytes than offered, so the loop moves on by what was accepted.
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) ok = false;
    else {
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  // Saved at once because the close and unlink below may overwrite errno before the message is
  // built.
  int err = ok ? 0 : errno;
  // The contents must be on disk before the name points to them, or a crash could leave an
  // incomplete file under the real name.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), h.file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail("cannot write " + h.file + ": " + std::strerror(err));
  }
  // The rename itself must reach the disk too.
  const std::string dir = h.file.substr(0, h.file.rfind('/') + 1);
  // Failures here are ignored, since the new file is already in place and visible to other
  // processes.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  // Taken after the rename, which may alter the file's change time; an earlier stat could make
  // SameFile report a difference on the next call.
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    h.Forget();
    return true;  // written; the cache is read again next time
  }
  if (h.heldFd >= 0) ::close(h.heldFd);
  h.heldFd = fd;
  h.id = st;
  h.absent = false;
  h.loaded = true;
  return true;
}

// Runs `change` on the current contents of a root under the file lock and
// writes the result when it reports a change. `change` returns false (with
// lastError set) when the operation cannot be done.
template <typename Fn>
bool Mutate(RootKey root, Fn change) {
  // The mutex is taken before the file lock, and leaving the function releases them in reverse
  // order.
  std::lock_guard<std::mutex> g(Mutex());
  Hive& h = HiveOf(root);
  FileLock lock(h.file);
  if (!lock.ok()) return false;
  // Has to pass true: with false, a damaged file would make Refresh open the lock file again and
  // wait forever for the lock this function already holds.
  if (!Refresh(h, true)) return false;
  bool changed = false;
  // The cache is kept on this path, so `change` must make all its checks before it alters the
  // tree.
  if (!change(&h.root, &changed)) {
    return false;
  }
  if (!changed) return true;
  if (!WriteHive(h)) {
    h.Forget();  // the cache holds the change that did not reach the file
    return false;
  }
  return true;
}

// Runs `look` on the current contents of a root.
template <typename Fn>
auto Read(RootKey root, Fn look) {
  // The mutex is released on return, so `look` has to return copies, not pointers or references
  // into the tree.
  std::lock_guard<std::mutex> g(Mutex());
  Hive& h = HiveOf(root);
  // Stands in when the file cannot be read, so lookups find nothing instead of using outdated
  // contents; the reason is then in lastError.
  Node empty;
  const bool ok = Refresh(h, false);
  return look(ok ? &h.root : &empty);
}

// Shared by the setters. Fails when the key is missing, and takes the value by copy because it may
// change the name's spelling.
bool SetValueImpl(RootKey root, const std::string& path, RegValue value) {
  const std::vector<std::string> parts = SplitPath(path);
  return Mutate(root, [&](Node* top, bool* changed) {
    Node* n = Find(top, parts);
    if (!n) return Fail("key not found: " + path);
    auto it = n->values.find(value.name);
    if (it != n->values.end()) {
      value.name = it->second.name;  // the name keeps the case it was created with
      const RegValue& old = it->second;
      // Storing what is already there leaves `changed` false, so the file is not rewritten.
      if (old.type == value.type && old.text == value.text && old.dword == value.dword) return true;
      it->second = std::move(value);
    } else {
      std::string key = value.name;
      n->values.emplace(std::move(key), std::move(value));
    }
    *changed = true;
    return true;
  });
}

}  // namespace

bool Registry::KeyExists(RootKey root, const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  return Read(root, [&](Node* top) { return Find(top, parts) != nullptr; });
}

bool Registry::CreateKey(RootKey root, const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  // The same test that Parse applies, made before any lock is taken, so that a key created here
  // can be read back from the file.
  for (const std::string& p : parts)
    if (!ValidKeyName(p)) return Fail("a key name cannot hold control characters");
  return Mutate(root, [&](Node* top, bool* changed) {
    Create(top, parts, changed);
    return true;
  });
}

bool Registry::DeleteKey(RootKey root, const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  // Also keeps parts.end() - 1 and parts.back() below valid.
  if (parts.empty()) return Fail("a root cannot be deleted");
  return Mutate(root, [&](Node* top, bool* changed) {
    // The search stops one level short because the entry has to be erased from its parent's map.
    Node* parent = Find(top, std::vector<std::string>(parts.begin(), parts.end() - 1));
    if (!parent) return Fail("key not found: " + path);
    auto it = parent->subkeys.find(parts.back());
    if (it == parent->subkeys.end()) return Fail("key not found: " + path);
    if (!it->second->subkeys.empty()) return Fail("key has subkeys: " + path);
    parent->subkeys.erase(it);
    *changed = true;
    return true;
  });
}

bool Registry::SetString(RootKey root, const std::string& path, const std::string& name,
                         const std::string& value, bool expandable) {
  RegValue v;
  v.name = name;
  v.type = expandable ? ValueType::ExpandString : ValueType::String;
  v.text = value;
  return SetValueImpl(root, path, std::move(v));
}

bool Registry::SetDword(RootKey root, const std::string& path, const std::string& name,
                        std::uint32_t value) {
  RegValue v;
  v.name = name;
  v.type = ValueType::Dword;
  v.dword = value;
  return SetValueImpl(root, path, std::move(v));
}

bool Registry::SetValue(RootKey root, const std::string& path, const RegValue& value) {
  RegValue v = value;
  // Clears the member that the type does not use; otherwise leftovers there would make equal
  // values look different in SetValueImpl.
  if (v.type == ValueType::Dword) v.text.clear();
  else v.dword = 0;
  return SetValueImpl(root, path, std::move(v));
}

std::optional<RegValue> Registry::GetValue(RootKey root, const std::string& path,
                                           const std::string& name) {
  const std::vector<std::string> parts = SplitPath(path);
  return Read(root, [&](Node* top) -> std::optional<RegValue> {
    Node* n = Find(top, parts);
    if (!n) return std::nullopt;
    auto it = n->values.find(name);
    if (it == n->values.end()) return std::nullopt;
    return it->second;
  });
}

std::optional<std::string> Registry::GetString(RootKey root, const std::string& path,
                                               const std::string& name) {
  // Type and text come from a single copy, so a change by another thread cannot slip in between
  // the check and the return.
  const auto v = GetValue(root, path, name);
  if (!v || v->type == ValueType::Dword) return std::nullopt;
  return v->text;
}

std::optional<std::uint32_t> Registry::GetDword(RootKey root, const std::string& path,
                                                const std::string& name) {
  const auto v = GetValue(root, path, name);
  if (!v || v->type != ValueType::Dword) return std::nullopt;
  return v->dword;
}

bool Registry::DeleteValue(RootKey root, const std::string& path, const std::string& name) {
  const std::vector<std::string> parts = SplitPath(path);
  return Mutate(root, [&](Node* top, bool* changed) {
    Node* n = Find(top, parts);
    if (!n) return Fail("key not found: " + path);
    // Erasing by name ignores case as well, and the count is 0 or 1.
    if (n->values.erase(name) == 0) return Fail("value not found: " + name);
    *changed = true;
    return true;
  });
}

std::vector<std::string> Registry::ListSubkeys(RootKey root, const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  return Read(root, [&](Node* top) {
    std::vector<std::string> names;
    // A missing key and a key without subkeys both give an empty list; KeyExists tells them apart.
    if (Node* n = Find(top, parts))
      for (const auto& [key, child] : n->subkeys) names.push_back(child->name);
    return names;
  });
}

std::vector<RegValue> Registry::ListValues(RootKey root, const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  return Read(root, [&](Node* top) {
    std::vector<RegValue> values;
    if (Node* n = Find(top, parts))
      for (const auto& [key, v] : n->values) values.push_back(v);
    return values;
  });
}

std::string Registry::Folder() { return FolderFromEnv(); }

// Builds the name from the environment without touching the cache or the disk, so the file need
// not exist.
std::string Registry::HiveFile(RootKey root) { return FolderFromEnv() + RootName(root) + ".txt"; }

// Meaningful only right after a call on this thread has failed, since an older reason stays until
// the next failure.
std::string Registry::LastError() { return lastError; }

}  // namespace qlx::platform
