#include "verifier/unzip/unzip_library.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/display_text.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace qlx {
namespace {

std::atomic<bool> gAbortRequested{false};

// ---- reading the archive through a window of the file

// An end-of-central-directory record at `pos` is taken when its sizes fit the
// file and its central directory (or Zip64 locator) is where it says, so that
// the bytes "PK\5\6" inside a signature block or a member are not mistaken
// for it.
bool ValidEndRecord(int fd, std::int64_t pos, std::int64_t fileSize, std::int64_t* end) {
  unsigned char r[22];
  if (pos + 22 > fileSize || !platform::ReadExactly(fd, r, sizeof r, pos)) return false;
  const std::int64_t commentEnd = pos + 22 + LoadLE16(r + 20);
  if (commentEnd > fileSize) return false;
  const std::uint32_t disk = LoadLE16(r + 4), cdDisk = LoadLE16(r + 6);
  const std::uint32_t entries = LoadLE16(r + 10);
  const std::uint32_t cdSize = LoadLE32(r + 12), cdOffset = LoadLE32(r + 16);
  if (disk == 0xFFFF || cdDisk == 0xFFFF || entries == 0xFFFF || cdSize == 0xFFFFFFFFu ||
      cdOffset == 0xFFFFFFFFu) {
    unsigned char loc[4];
    if (pos < 20 || !platform::ReadExactly(fd, loc, 4, pos - 20) || std::memcmp(loc, "PK\6\7", 4) != 0) return false;
    *end = commentEnd;
    return true;
  }
  if (disk != 0 || cdDisk != 0) return false;
  if (entries == 0) {
    if (cdSize != 0) return false;
    *end = commentEnd;
    return true;
  }
  if (cdSize < 46 || cdSize > pos) return false;
  unsigned char sig[4];
  if (!platform::ReadExactly(fd, sig, 4, pos - cdSize) || std::memcmp(sig, "PK\1\2", 4) != 0) return false;
  *end = commentEnd;
  return true;
}

std::int64_t FindZipEndFd(int fd) {
  platform::FileInfo info;
  if (!platform::FileInfoOfDescriptor(fd, &info)) return -1;
  const std::int64_t size = info.size;
  constexpr std::int64_t kChunk = 1 << 16;
  std::vector<unsigned char> buf(kChunk + 3);
  // Backwards in chunks that overlap by three bytes, so that a signature
  // across a chunk border is seen.
  std::int64_t hi = size;
  while (hi > 0) {
    const std::int64_t lo = std::max<std::int64_t>(0, hi - kChunk);
    const std::int64_t len = std::min<std::int64_t>(size, hi + 3) - lo;
    if (!platform::ReadExactly(fd, buf.data(), static_cast<std::size_t>(len), lo)) return -1;
    for (std::int64_t i = len - 4; i >= 0; --i) {
      if (lo + i >= hi) continue;
      if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6) {
        std::int64_t end = 0;
        if (ValidEndRecord(fd, lo + i, size, &end)) return end;
      }
    }
    hi = lo;
  }
  return -1;
}

struct Window {
  int fd = -1;
  std::int64_t end = 0;
  std::int64_t pos = 0;
  std::vector<unsigned char> buf = std::vector<unsigned char>(1 << 16);
};

la_ssize_t WindowRead(struct archive*, void* data, const void** out) {
  auto* w = static_cast<Window*>(data);
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(w->buf.size()), w->end - w->pos);
  if (n <= 0) return 0;
  const long long got = platform::ReadAt(w->fd, w->buf.data(), static_cast<std::size_t>(n), w->pos);
  if (got < 0) return -1;
  w->pos += got;
  *out = w->buf.data();
  return got;
}

la_int64_t WindowSeek(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* w = static_cast<Window*>(data);
  std::int64_t p = offset;
  if (whence == SEEK_CUR) p = w->pos + offset;
  if (whence == SEEK_END) p = w->end + offset;
  if (p < 0) return ARCHIVE_FATAL;
  w->pos = std::min(p, w->end);
  return w->pos;
}

la_int64_t WindowSkip(struct archive*, void* data, la_int64_t request) {
  auto* w = static_cast<Window*>(data);
  const std::int64_t n = std::clamp<std::int64_t>(request, 0, w->end - w->pos);
  w->pos += n;
  return n;
}

// ---- paths under the target folder

using platform::kSep;

// Resolved paths end in a separator only at a root ("/", "C:\\").
bool Inside(const std::string& path, const std::string& root) {
  if (!root.empty() && root.back() == kSep) return path.compare(0, root.size(), root) == 0;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == kSep);
}

std::string RealPath(const std::string& path) { return platform::ResolvedPath(path); }

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == kSep ? folder + name : folder + kSep + name;
}

// The folder above `path`, which is not a root.
std::string Parent(const std::string& path) {
  std::string up = path.substr(0, path.rfind(kSep) == std::string::npos ? 0 : path.rfind(kSep));
  if (up.empty() || up.back() == ':') up += kSep;
  return up;
}

enum class WalkFault { None, LinkOutside, NotAFolder, CannotCreate };

// Walks (and with `create` makes) the folder levels parts[0, count) below the
// real target folder `root`; *real receives the real path reached. A level
// that is a symbolic link is followed only when it resolves inside `root`.
WalkFault WalkFolders(const std::string& root, const std::vector<std::string>& parts, std::size_t count,
                      std::string* real) {
  std::string at = root;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string next = Join(at, parts[i]);
    platform::FileInfo st;
    if (!platform::FileInfoOfLink(next, &st)) {
      if (!platform::CreateFolder(next) && errno != EEXIST) return WalkFault::CannotCreate;
      if (!platform::FileInfoOfLink(next, &st) || !st.folder || st.link) return WalkFault::CannotCreate;
      at = next;
      continue;
    }
    if (st.link) {
      const std::string r = RealPath(next);
      if (r.empty() || !Inside(r, root)) return WalkFault::LinkOutside;
      platform::FileInfo target;
      if (!platform::FileInfoOf(r, &target) || !target.folder) return WalkFault::NotAFolder;
      at = r;
      continue;
    }
    if (!st.folder) return WalkFault::NotAFolder;
    at = next;
  }
  *real = at;
  return WalkFault::None;
}

// A link target is kept only when it leads inside `root` now and whatever
// later members make. It must be relative, with its ".." levels first: they
// climb from the link's own real folder, which holds no link, so they mean
// what they say. Below that every level must be a folder, a name not there
// yet, or a link that resolves inside `root` now (links the archive makes
// are held to this same rule, so they keep resolving inside). A ".." after a
// named level is refused: that level may be, or later become, a link, and
// ".." would climb from wherever it leads.
bool LinkTargetInside(const std::string& root, const std::string& linkFolder, const std::string& target) {
  if (target.empty() || target[0] == '/' || target[0] == '\\') return false;
  std::string at = linkFolder;  // "" below a level that is not there
  bool named = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t stop = target.find('/', start);
    if (stop == std::string::npos) stop = target.size();
    const std::string level = target.substr(start, stop - start);
    start = stop + 1;
    if (level.empty() || level == ".") continue;
    if (level == "..") {
      if (named || at == root) return false;
      at = Parent(at);
      continue;
    }
    named = true;
    if (at.empty()) continue;
    const std::string next = Join(at, level);
    platform::FileInfo st;
    if (!platform::FileInfoOfLink(next, &st)) {
      at.clear();
    } else if (st.link) {
      const std::string r = RealPath(next);
      if (r.empty() || !Inside(r, root)) return false;
      at = r;
    } else {
      at = next;
    }
  }
  return true;
}

// A fresh name in `folder` for a file being written, renamed over the
// member's name only when it is complete.
std::string TempNameTemplate(const std::string& folder) { return Join(folder, ".qlxunzip-XXXXXX"); }

// A member's times as FILETIME ticks: [0] last access, [1] last write.
bool MemberTimes(struct archive_entry* e, std::uint64_t ts[2]) {
  if (!archive_entry_mtime_is_set(e)) return false;
  struct timespec t{};
  t.tv_sec = archive_entry_mtime(e);
  t.tv_nsec = archive_entry_mtime_nsec(e);
  ts[1] = platform::TimespecToFileTime(t);
  ts[0] = ts[1];
  if (archive_entry_atime_is_set(e)) {
    t.tv_sec = archive_entry_atime(e);
    t.tv_nsec = archive_entry_atime_nsec(e);
    ts[0] = platform::TimespecToFileTime(t);
  }
  return true;
}

bool NewerThanMember(const platform::FileInfo& st, struct archive_entry* e) {
  std::uint64_t ts[2];
  return MemberTimes(e, ts) && st.lastWrite > ts[1];
}

// One line of output, ending in LF. Member names, link targets and paths are
// whatever bytes the archive's maker or the file system chose; shown raw, a
// control character could break the line or dress up the output, so each
// line is shown with its controls escaped (and, in a UTF-8 locale, with any
// byte that is not UTF-8).
void Tell(const UnzipOptions& o, const std::string& line) {
  if (!o.message) return;
  const std::string_view body = std::string_view(line).substr(0, line.size() - 1);
  o.message(platform::ShownPath(body, platform::LocaleIsUtf8()) + "\n");
}

class Extractor {
 public:
  Extractor(const UnzipOptions& o, struct archive* a, std::string root) : o_(o), a_(a), root_(std::move(root)) {}

  // False when the archive cannot be read any further.
  bool Member(struct archive_entry* e, UnzipSummary& sum);
  void SetFolderTimes();
  bool Aborted() const { return o_.abort && o_.abort->load(); }
  void Say(const std::string& text) const { Tell(o_, text); }

 private:
  enum class Outcome { Written, Skipped, Failed, Stopped };
  Outcome File(struct archive_entry* e, const std::string& name, const std::string& folder,
               const std::string& leaf);
  Outcome Link(struct archive_entry* e, const std::string& name, const std::string& folder,
               const std::string& leaf);
  Outcome Folder(struct archive_entry* e, const std::string& name, const std::string& real);
  void Skip(const std::string& name, const std::string& why) const { Say("  skipping: " + name + "  (" + why + ")\n"); }
  void Fail(const std::string& name, const std::string& why) const { Say("  error:  " + name + "  (" + why + ")\n"); }

  const UnzipOptions& o_;
  struct archive* a_;
  std::string root_;
  struct FolderTime {
    std::string path;
    std::uint64_t ts[2];
  };
  std::vector<FolderTime> folderTimes_;
  bool fatal_ = false;
};

bool Wanted(const UnzipOptions& o, const char* name) {
  if (o.patterns.empty()) return true;
  for (const std::string& p : o.patterns) {
    if (MatchesPattern(p, name)) return true;
  }
  return false;
}

bool Extractor::Member(struct archive_entry* e, UnzipSummary& sum) {
  // UTF-8 where the archive's name can be read as text (Windows' file names
  // are UTF-16, reached from UTF-8); the stored bytes as they are otherwise.
  const char* raw = archive_entry_pathname_utf8(e);
  if (!raw) raw = archive_entry_pathname(e);
  const std::string name = raw ? raw : "";
  if (!Wanted(o_, name.c_str())) return true;
  std::vector<std::string> parts;
  switch (SplitMemberName(name, &parts)) {
    case MemberNameFault::None: break;
    case MemberNameFault::Empty:
      Skip(name, "empty name");
      ++sum.skipped;
      return true;
    case MemberNameFault::Absolute:
      Skip(name, "absolute path, not written");
      ++sum.skipped;
      return true;
    case MemberNameFault::LeavesFolder:
      Skip(name, "\"..\" leads outside the target folder, not written");
      ++sum.skipped;
      return true;
  }
  if (platform::ForeignName(name)) {
    Skip(name, "not a name this system can use, not written");
    ++sum.skipped;
    return true;
  }
  const auto type = archive_entry_filetype(e);
  const bool isFolder = type == AE_IFDIR;
  std::string folder;
  const std::size_t levels = isFolder ? parts.size() : parts.size() - 1;
  switch (WalkFolders(root_, parts, levels, &folder)) {
    case WalkFault::None: break;
    case WalkFault::LinkOutside:
      Skip(name, "a symbolic link leads outside the target folder, not written");
      ++sum.skipped;
      return true;
    case WalkFault::NotAFolder:
      Fail(name, "a file stands where its folder should be");
      ++sum.failed;
      return true;
    case WalkFault::CannotCreate:
      Fail(name, std::string("cannot create its folder: ") + std::strerror(errno));
      ++sum.failed;
      return true;
  }
  Outcome out;
  if (isFolder) {
    out = Folder(e, name, folder);
  } else if (archive_entry_is_encrypted(e)) {
    Skip(name, "encrypted, not supported");
    out = Outcome::Skipped;
  } else if (type == AE_IFREG) {
    out = File(e, name, folder, parts.back());
  } else if (type == AE_IFLNK) {
    out = Link(e, name, folder, parts.back());
  } else {
    Skip(name, "not a file, folder or link");
    out = Outcome::Skipped;
  }
  switch (out) {
    case Outcome::Written: ++sum.extracted; break;
    case Outcome::Skipped: ++sum.skipped; break;
    case Outcome::Failed: ++sum.failed; break;
    case Outcome::Stopped: break;
  }
  return !fatal_;
}

Extractor::Outcome Extractor::Folder(struct archive_entry* e, const std::string& name, const std::string& real) {
  Say("   creating: " + name + "\n");
  FolderTime ft{real, {}};
  if (MemberTimes(e, ft.ts)) folderTimes_.push_back(ft);
  return Outcome::Written;
}

Extractor::Outcome Extractor::File(struct archive_entry* e, const std::string& name, const std::string& folder,
                                   const std::string& leaf) {
  const std::string path = Join(folder, leaf);
  if (platform::FileInfo st; platform::FileInfoOfLink(path, &st)) {
    if (st.folder && !st.link) {
      Fail(name, "a folder of that name exists");
      return Outcome::Failed;
    }
    if (!o_.alwaysOverwrite && NewerThanMember(st, e)) {
      Skip(name, "the existing file is newer");
      return Outcome::Skipped;
    }
  }
  const char* method = archive_format_name(a_);
  const bool stored = method && std::strstr(method, "uncompressed");
  Say((stored ? " extracting: " : "  inflating: ") + name + "\n");

  std::string temp = TempNameTemplate(folder);
  const int fd = platform::CreateUniqueFile(&temp);
  if (fd < 0) {
    Fail(name, std::string("cannot write the file: ") + std::strerror(errno));
    return Outcome::Failed;
  }
  auto discard = [&] {
    platform::CloseFile(fd);
    platform::DeleteFile(temp);
  };
  for (;;) {
    if (Aborted()) {
      discard();
      Say("  stopped: " + name + "  (not written)\n");
      return Outcome::Stopped;
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a_, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_OK) {
      const char* why = archive_error_string(a_);
      discard();
      Fail(name, std::string(why ? why : "unreadable data") + ", not written");
      if (r == ARCHIVE_FATAL) fatal_ = true;
      return Outcome::Failed;
    }
    if (const int err = platform::WriteAllAt(fd, block, size, offset); err != 0) {
      discard();
      Fail(name, std::string("cannot write the file: ") + std::strerror(err));
      return Outcome::Failed;
    }
  }
  if (archive_entry_size_is_set(e)) {
    // A sparse tail is not written by the loop above.
    if (!platform::TruncateFile(fd, archive_entry_size(e))) {
      const int err = errno;
      discard();
      Fail(name, std::string("cannot write the file: ") + std::strerror(err));
      return Outcome::Failed;
    }
  }
  unsigned perm = archive_entry_perm(e) & 0777;
  if (perm == 0) perm = 0644;
  platform::SetFileMode(fd, perm);
  std::uint64_t ts[2];
  if (MemberTimes(e, ts)) platform::SetDescriptorTimes(fd, ts[0], ts[1]);
  if (!platform::CloseFile(fd)) {
    const int err = errno;
    platform::DeleteFile(temp);
    Fail(name, std::string("cannot write the file: ") + std::strerror(err));
    return Outcome::Failed;
  }
  if (!platform::ReplaceFile(temp, path)) {
    const int err = errno;
    platform::DeleteFile(temp);
    Fail(name, std::string("cannot replace the file: ") + std::strerror(err));
    return Outcome::Failed;
  }
  return Outcome::Written;
}

Extractor::Outcome Extractor::Link(struct archive_entry* e, const std::string& name, const std::string& folder,
                                   const std::string& leaf) {
  const char* t = archive_entry_symlink(e);
  const std::string target = t ? t : "";
  if (!platform::kMakesSymbolicLinks) {
    Skip(name, "a symbolic link, not made on this system");
    return Outcome::Skipped;
  }
  if (!LinkTargetInside(root_, folder, target)) {
    Skip(name, "a symbolic link leads outside the target folder, not written");
    return Outcome::Skipped;
  }
  const std::string path = Join(folder, leaf);
  if (platform::FileInfo st; platform::FileInfoOfLink(path, &st)) {
    if (st.folder && !st.link) {
      Fail(name, "a folder of that name exists");
      return Outcome::Failed;
    }
    if (!o_.alwaysOverwrite && NewerThanMember(st, e)) {
      Skip(name, "the existing file is newer");
      return Outcome::Skipped;
    }
  }
  Say("    linking: " + name + "  -> " + target + "\n");
  if (Aborted()) {
    Say("  stopped: " + name + "  (not written)\n");
    return Outcome::Stopped;
  }
  // A fresh name for the link: made as a file, then replaced.
  std::string temp = TempNameTemplate(folder);
  const int fd = platform::CreateUniqueFile(&temp);
  if (fd < 0) {
    Fail(name, std::string("cannot make the link: ") + std::strerror(errno));
    return Outcome::Failed;
  }
  platform::CloseFile(fd);
  platform::DeleteFile(temp);
  std::uint64_t ts[2];
  const bool timed = MemberTimes(e, ts);
  if (const int err = platform::MakeSymbolicLink(target, temp, timed ? &ts[0] : nullptr, timed ? &ts[1] : nullptr);
      err != 0) {
    Fail(name, std::string("cannot make the link: ") + std::strerror(err));
    return Outcome::Failed;
  }
  if (!platform::ReplaceFile(temp, path)) {
    const int err = errno;
    platform::DeleteFile(temp);
    Fail(name, std::string("cannot replace the file: ") + std::strerror(err));
    return Outcome::Failed;
  }
  return Outcome::Written;
}

void Extractor::SetFolderTimes() {
  // Deepest last-listed first, after every file went in (which changes them).
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) {
    platform::SetFileTimes(it->path, nullptr, &it->ts[0], &it->ts[1]);
  }
}

std::string SummaryLine(const UnzipSummary& s) {
  return std::string(s.aborted ? "Stopped: " : "Done: ") + std::to_string(s.extracted) + " extracted, " +
         std::to_string(s.skipped) + " skipped, " + std::to_string(s.failed) + " failed.\n";
}

}  // namespace

namespace {

// The length of the UTF-8 sequence at the start of `s` (1 for a stray byte).
std::size_t CharLength(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t n = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0xF8) n = 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// The code of the character at the start of `s` and its length.
std::uint32_t CharCode(std::string_view s, std::size_t* length) {
  const std::size_t n = CharLength(s);
  *length = n;
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  switch (n) {
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return b(0);
  }
}

// Matches the set "[...]" at the start of `pattern` against the character
// `c`: its length in the pattern (0 when it has no closing "]") and whether
// `c` is in it.
std::size_t MatchSet(std::string_view pattern, std::uint32_t c, bool* in) {
  std::size_t i = 1;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    std::size_t n = 0;
    const std::uint32_t lo = CharCode(pattern.substr(i), &n);
    i += n;
    std::uint32_t hi = lo;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
      hi = CharCode(pattern.substr(i), &n);
      i += n;
    }
    if (lo <= c && c <= hi) found = true;
  }
  if (i >= pattern.size()) return 0;
  *in = found != negate;
  return i + 1;
}

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // Backtracking over the last "*" only: every earlier one can keep what it
  // took, so the work stays linear in pattern times name.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    bool step = false;
    std::size_t pLen = 0;
    std::size_t nLen = CharLength(name.substr(n));
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        starP = ++p;
        starN = n;
        continue;
      }
      if (pc == '?') {
        step = true;
        pLen = 1;
      } else if (pc == '[') {
        std::size_t len = 0;
        bool in = false;
        const std::uint32_t c = CharCode(name.substr(n), &len);
        const std::size_t setLen = MatchSet(pattern.substr(p), c, &in);
        if (setLen > 0) {
          step = in;
          pLen = setLen;
        } else {
          step = name[n] == '[';
          pLen = 1;
          nLen = 1;
        }
      } else {
        std::size_t at = p;
        if (pc == '\\' && p + 1 < pattern.size()) ++at;
        const std::size_t len = CharLength(pattern.substr(at));
        step = name.substr(n, len) == pattern.substr(at, len);
        pLen = at - p + len;
        nLen = len;
      }
    }
    if (step) {
      p += pLen;
      n += nLen;
    } else if (starP != std::string_view::npos) {
      starN += CharLength(name.substr(starN));
      n = starN;
      p = starP;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

MemberNameFault SplitMemberName(std::string_view name, std::vector<std::string>* parts) {
  parts->clear();
  std::string n(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  if (!n.empty() && n[0] == '/') return MemberNameFault::Absolute;
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
    return MemberNameFault::Absolute;
  }
  std::size_t start = 0;
  while (start <= n.size()) {
    std::size_t stop = n.find('/', start);
    if (stop == std::string::npos) stop = n.size();
    std::string level = n.substr(start, stop - start);
    if (level == "..") {
      if (parts->empty()) {
        parts->clear();
        return MemberNameFault::LeavesFolder;
      }
      parts->pop_back();
    } else if (!level.empty() && level != ".") {
      parts->push_back(std::move(level));
    }
    start = stop + 1;
  }
  return parts->empty() ? MemberNameFault::Empty : MemberNameFault::None;
}

std::int64_t FindZipEnd(const std::string& path) {
  const int fd = platform::OpenFile(path, platform::OpenFor::Read);
  if (fd < 0) return -1;
  const std::int64_t end = FindZipEndFd(fd);
  platform::CloseFile(fd);
  return end;
}

UnzipSummary UnzipArchive(const UnzipOptions& o) {
  UnzipSummary sum;
  auto say = [&](const std::string& text) { Tell(o, text); };
  say("Archive:  " + o.archivePath + "\n");
  const std::string root = RealPath(o.targetFolder.empty() ? std::string(".") : o.targetFolder);
  if (root.empty()) {
    say("Cannot enter the target folder " + o.targetFolder + ": " + std::strerror(errno) + "\n");
    return sum;
  }
  Window w;
  w.fd = platform::OpenFile(o.archivePath, platform::OpenFor::Read);
  if (w.fd < 0) {
    say("Cannot open the archive: " + std::string(std::strerror(errno)) + "\n");
    return sum;
  }
  w.end = FindZipEndFd(w.fd);
  if (w.end < 0) {
    platform::CloseFile(w.fd);
    say("Cannot read the archive: no ZIP central directory found.\n");
    return sum;
  }
  struct archive* a = archive_read_new();
  archive_read_support_format_zip_seekable(a);
  archive_read_set_read_callback(a, WindowRead);
  archive_read_set_seek_callback(a, WindowSeek);
  archive_read_set_skip_callback(a, WindowSkip);
  archive_read_set_callback_data(a, &w);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    const char* why = archive_error_string(a);
    say("Cannot read the archive: " + std::string(why ? why : "not a ZIP archive") + "\n");
    archive_read_free(a);
    platform::CloseFile(w.fd);
    return sum;
  }
  sum.opened = true;
  Extractor x(o, a, root);
  for (;;) {
    if (x.Aborted()) break;
    struct archive_entry* e = nullptr;
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      const char* why = archive_error_string(a);
      say("  error:  " + std::string(why ? why : "unreadable member") + "\n");
      ++sum.failed;
      if (r == ARCHIVE_FATAL) break;
      continue;
    }
    if (!x.Member(e, sum)) break;
  }
  sum.aborted = x.Aborted();
  x.SetFolderTimes();
  archive_read_free(a);
  platform::CloseFile(w.fd);
  say(SummaryLine(sum));
  return sum;
}

int UnzipAbort() {
  gAbortRequested.store(true);
  return 0;
}

int DllProcessZipFiles(UnzipRequest* request) {
  if (!request || !request->zipPath) return kUnzipBadRequest;
  gAbortRequested.store(false);
  UnzipOptions o;
  o.archivePath = request->zipPath;
  o.alwaysOverwrite = request->overwriteAll != 0;
  if (request->names) {
    for (std::int32_t i = 0; i < request->nameCount && request->names[i]; ++i) {
      if (std::strcmp(request->names[i], "*") != 0) o.patterns.emplace_back(request->names[i]);
      else {
        o.patterns.clear();
        break;
      }
    }
  }
  o.abort = &gAbortRequested;
  o.message = [request](const std::string& text) {
    if (request->logStream) std::fputs(text.c_str(), request->logStream);
    if (request->print) request->print(nullptr, static_cast<unsigned long>(text.size()), text.c_str());
  };
  const UnzipSummary s = UnzipArchive(o);
  if (request->sound) request->sound();
  if (!s.opened) return kUnzipNotReadable;
  return s.aborted ? kUnzipStopped : kUnzipDone;
}

}  // namespace qlx
