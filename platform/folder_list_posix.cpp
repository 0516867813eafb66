/*
 * Reads a folder through one open descriptor and sorts its entries by kind. The type readdir
 * reports settles plain files and folders without a stat call; KindOf asks fstatat only about
 * links and entries of unknown type. Failures to open or read come back as strerror text.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_list.h"

namespace qlx::platform {
namespace {

// Relative to the folder's descriptor, so that an entry is judged in the
// folder that was listed even when its path changes meanwhile.
EntryKind KindOf(int dirFd, const dirent* e) {
  switch (e->d_type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
  }
  struct stat st {};
  if (e->d_type == DT_UNKNOWN) {
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (!S_ISLNK(st.st_mode)) return EntryKind::Other;
  }
  // Only links get here, and flags of 0 follow them: a dangling one fails and becomes Other.
  if (::fstatat(dirFd, e->d_name, &st, 0) != 0) return EntryKind::Other;
  if (S_ISREG(st.st_mode)) return EntryKind::LinkToFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::LinkToFolder;
  return EntryKind::Other;
}

}  // namespace

FolderListing ListFolderEntries(const std::string& path) {
  FolderListing out;
  const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (path.empty()) errno = ENOENT;
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    // Saved before close, which may change errno; fdopendir owns the descriptor only once it
    // succeeds.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    out.error = std::strerror(err);
    return out;
  }
  for (;;) {
    // readdir returns null both at the end and on error, so a value left by KindOf's fstatat would
    // pass for a failure.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) {
        out.error = std::strerror(errno);
        out.entries.clear();
      }
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.entries.push_back({e->d_name, KindOf(::dirfd(dir), e)});
  }
  ::closedir(dir);
  return out;
}

}  // namespace qlx::platform
