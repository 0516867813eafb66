#include "cli/qlcheck/input_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qlx {

struct InputNames::Folder {
  std::string prefix;  // the folder's path with its final "/"
  // The entries' names, each of a folder with a "/" appended: sorted so, the
  // walk yields paths in byte order ("a.txt" before "a/b").
  std::vector<std::string> keys;
  std::size_t next = 0;
};

namespace {

constexpr std::size_t kListBuffer = 1 << 16;

enum class EntryKind { Skip, File, Folder };

// What an entry of a folder is to the walk. Links to files are followed,
// links to folders are not; FIFOs, sockets and devices are never opened.
EntryKind KindOf(int dirFd, const dirent* e) {
  switch (e->d_type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return EntryKind::Skip;
  }
  struct stat st {};
  if (e->d_type == DT_UNKNOWN) {
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Skip;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (!S_ISLNK(st.st_mode)) return EntryKind::Skip;
  }
  if (::fstatat(dirFd, e->d_name, &st, 0) != 0) return EntryKind::Skip;
  return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Skip;
}

}  // namespace

InputNames::InputNames(Settings settings, std::function<void(const std::string&, const std::string&)> problem)
    : s_(std::move(settings)), problem_(std::move(problem)) {}

InputNames::~InputNames() = default;

bool InputNames::Next(InputItem& item) {
  item.failed = false;
  item.regular = false;
  if (NextFromFolders(item)) return true;
  std::string name;
  for (;;) {
    if (!NextName(name)) return false;
    if (name.empty()) {  // an empty name of the list, already told
      item.path.clear();
      item.failed = true;
      return true;
    }
    if (Expand(name, item)) return true;
  }
}

bool InputNames::NextName(std::string& name) {
  if (operand_ < s_.operands.size()) {
    name = s_.operands[operand_++];
    return true;
  }
  if (s_.listFd < 0 || listDone_) return false;
  if (listBuf_.empty()) listBuf_.resize(kListBuffer);
  name.clear();
  bool any = false;
  for (;;) {
    if (listPos_ == listEnd_) {
      if (s_.beforeListRead) s_.beforeListRead();
      ssize_t n;
      do n = ::read(s_.listFd, listBuf_.data(), listBuf_.size());
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        if (n < 0) problem_(s_.listName, std::strerror(errno));
        listDone_ = true;
        if (!any) return false;  // the list's end, or a last name without its separator
        break;
      }
      listPos_ = 0;
      listEnd_ = static_cast<std::size_t>(n);
    }
    any = true;
    const char* from = listBuf_.data() + listPos_;
    const void* sep = std::memchr(from, s_.listSeparator, listEnd_ - listPos_);
    if (!sep) {
      name.append(from, listEnd_ - listPos_);
      listPos_ = listEnd_;
      continue;
    }
    const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(sep) - from);
    name.append(from, len);
    listPos_ += len + 1;
    break;
  }
  ++listEntry_;
  if (name.empty()) {
    problem_(s_.listName, "empty file name (entry " + std::to_string(listEntry_) + ")");
  } else if (name == "-") {
    name = "./-";  // a file of that name, not standard input
  }
  return true;
}

bool InputNames::Expand(const std::string& name, InputItem& item) {
  struct stat st {};
  if (s_.recursive && name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!ReadFolder(name)) {
      item.path = name;
      item.failed = true;
      return true;
    }
    return NextFromFolders(item);
  }
  item.path = name;
  return true;
}

bool InputNames::NextFromFolders(InputItem& item) {
  while (!folders_.empty()) {
    Folder& top = *folders_.back();
    if (top.next == top.keys.size()) {
      folders_.pop_back();
      continue;
    }
    const std::string& key = top.keys[top.next++];
    if (key.back() == '/') {
      const std::string path = top.prefix + key.substr(0, key.size() - 1);
      if (!ReadFolder(path)) {
        item.path = path;
        item.failed = true;
        return true;
      }
      continue;
    }
    item.path = top.prefix + key;
    item.regular = true;
    return true;
  }
  return false;
}

bool InputNames::ReadFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    problem_(path, std::strerror(err));
    return false;
  }
  auto folder = std::make_unique<Folder>();
  folder->prefix = path.back() == '/' ? path : path + "/";
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        problem_(path, std::strerror(err));
        return false;
      }
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    switch (KindOf(::dirfd(dir), e)) {
      case EntryKind::File: folder->keys.emplace_back(e->d_name); break;
      case EntryKind::Folder: folder->keys.push_back(std::string(e->d_name) + "/"); break;
      case EntryKind::Skip: break;
    }
  }
  ::closedir(dir);
  std::sort(folder->keys.begin(), folder->keys.end());
  folders_.push_back(std::move(folder));
  return true;
}

}  // namespace qlx
