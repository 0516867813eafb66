#include "verifier/unzip/unzip_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/display_text.h"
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
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  const std::int64_t size = st.st_size;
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
  const ssize_t got = ::pread(w->fd, w->buf.data(), static_cast<std::size_t>(n), static_cast<off_t>(w->pos));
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

bool Inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string RealPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string s(r);
  std::free(r);
  return s;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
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
    struct stat st{};
    if (::lstat(next.c_str(), &st) != 0) {
      if (::mkdir(next.c_str(), 0777) != 0 && errno != EEXIST) return WalkFault::CannotCreate;
      if (::lstat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return WalkFault::CannotCreate;
      at = next;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string r = RealPath(next);
      if (r.empty() || !Inside(r, root)) return WalkFault::LinkOutside;
      struct stat target{};
      if (::stat(r.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return WalkFault::NotAFolder;
      at = r;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return WalkFault::NotAFolder;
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
  if (target.empty() || target[0] == '/') return false;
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
      at.resize(at.rfind('/'));
      if (at.empty()) at = "/";
      continue;
    }
    named = true;
    if (at.empty()) continue;
    const std::string next = Join(at, level);
    struct stat st{};
    if (::lstat(next.c_str(), &st) != 0) {
      at.clear();
    } else if (S_ISLNK(st.st_mode)) {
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

bool NewerThanMember(const struct stat& st, struct archive_entry* e) {
  if (!archive_entry_mtime_is_set(e)) return false;
  const std::int64_t s = archive_entry_mtime(e);
  const long ns = archive_entry_mtime_nsec(e);
  return st.st_mtim.tv_sec > s || (st.st_mtim.tv_sec == s && st.st_mtim.tv_nsec > ns);
}

bool MemberTimes(struct archive_entry* e, struct timespec ts[2]) {
  if (!archive_entry_mtime_is_set(e)) return false;
  ts[1].tv_sec = archive_entry_mtime(e);
  ts[1].tv_nsec = archive_entry_mtime_nsec(e);
  if (archive_entry_atime_is_set(e)) {
    ts[0].tv_sec = archive_entry_atime(e);
    ts[0].tv_nsec = archive_entry_atime_nsec(e);
  } else {
    ts[0] = ts[1];
  }
  return true;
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
    struct timespec ts[2];
  };
  std::vector<FolderTime> folderTimes_;
  bool fatal_ = false;
};

bool Wanted(const UnzipOptions& o, const char* name) {
  if (o.patterns.empty()) return true;
  for (const std::string& p : o.patterns) {
    if (::fnmatch(p.c_str(), name, 0) == 0) return true;
  }
  return false;
}

bool Extractor::Member(struct archive_entry* e, UnzipSummary& sum) {
  const char* raw = archive_entry_pathname(e);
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
  const mode_t type = archive_entry_filetype(e);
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
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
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
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Fail(name, std::string("cannot write the file: ") + std::strerror(errno));
    return Outcome::Failed;
  }
  auto discard = [&] {
    ::close(fd);
    ::unlink(temp.c_str());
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
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd, static_cast<const char*>(block) + done, size - done,
                                 static_cast<off_t>(offset + done));
      if (n < 0) {
        const int err = errno;
        discard();
        Fail(name, std::string("cannot write the file: ") + std::strerror(err));
        return Outcome::Failed;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (archive_entry_size_is_set(e)) {
    // A sparse tail is not written by the loop above.
    if (::ftruncate(fd, static_cast<off_t>(archive_entry_size(e))) != 0) {
      const int err = errno;
      discard();
      Fail(name, std::string("cannot write the file: ") + std::strerror(err));
      return Outcome::Failed;
    }
  }
  mode_t perm = archive_entry_perm(e) & 0777;
  if (perm == 0) perm = 0644;
  ::fchmod(fd, perm);
  struct timespec ts[2];
  if (MemberTimes(e, ts)) ::futimens(fd, ts);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(name, std::string("cannot write the file: ") + std::strerror(err));
    return Outcome::Failed;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(name, std::string("cannot replace the file: ") + std::strerror(err));
    return Outcome::Failed;
  }
  return Outcome::Written;
}

Extractor::Outcome Extractor::Link(struct archive_entry* e, const std::string& name, const std::string& folder,
                                   const std::string& leaf) {
  const char* t = archive_entry_symlink(e);
  const std::string target = t ? t : "";
  if (!LinkTargetInside(root_, folder, target)) {
    Skip(name, "a symbolic link leads outside the target folder, not written");
    return Outcome::Skipped;
  }
  const std::string path = Join(folder, leaf);
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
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
  // A fresh name for the link: made as a file by mkstemp, then replaced.
  std::string temp = TempNameTemplate(folder);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Fail(name, std::string("cannot make the link: ") + std::strerror(errno));
    return Outcome::Failed;
  }
  ::close(fd);
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) {
    Fail(name, std::string("cannot make the link: ") + std::strerror(errno));
    return Outcome::Failed;
  }
  struct timespec ts[2];
  if (MemberTimes(e, ts)) ::utimensat(AT_FDCWD, temp.c_str(), ts, AT_SYMLINK_NOFOLLOW);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(name, std::string("cannot replace the file: ") + std::strerror(err));
    return Outcome::Failed;
  }
  return Outcome::Written;
}

void Extractor::SetFolderTimes() {
  // Deepest last-listed first, after every file went in (which changes them).
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) {
    ::utimensat(AT_FDCWD, it->path.c_str(), it->ts, 0);
  }
}

std::string SummaryLine(const UnzipSummary& s) {
  return std::string(s.aborted ? "Stopped: " : "Done: ") + std::to_string(s.extracted) + " extracted, " +
         std::to_string(s.skipped) + " skipped, " + std::to_string(s.failed) + " failed.\n";
}

}  // namespace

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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const std::int64_t end = FindZipEndFd(fd);
  ::close(fd);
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
  w.fd = ::open(o.archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (w.fd < 0) {
    say("Cannot open the archive: " + std::string(std::strerror(errno)) + "\n");
    return sum;
  }
  w.end = FindZipEndFd(w.fd);
  if (w.end < 0) {
    ::close(w.fd);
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
    ::close(w.fd);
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
  ::close(w.fd);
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
