#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace qlx::platform {

std::string ExecutablePath() {
  // The kernel's own record of the file it started: links resolved, and the
  // same whichever name or folder the program was started by.
  std::vector<char> buf(4096);
  std::string path;
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return "";
    if (static_cast<std::size_t>(n) < buf.size()) {
      path.assign(buf.data(), static_cast<std::size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  if (path.front() != '/') return "";
  // A program replaced while it runs (an upgrade) is named with this mark;
  // its folder is still the installation's.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat st {};
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && ::lstat(path.c_str(), &st) != 0)
    path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace qlx::platform
