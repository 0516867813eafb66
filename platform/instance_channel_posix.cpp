#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace qlx::platform {
namespace {

// How long one side waits for the other, so that a stalled peer never holds
// the running verifier's window (or the second one) for long.
constexpr int kReadTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 5000;
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

std::string DisplayPart() {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || *d == '\0') d = std::getenv("WAYLAND_DISPLAY");
  if (d == nullptr || *d == '\0') return "none";
  std::string out;
  for (const char* p = d; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out += (std::isalnum(c) || c == '.' || c == '-') ? static_cast<char>(c) : '_';
  }
  return out;
}

// A folder only this user can enter: the runtime folder the session gives
// the user, else one of the user's own that this code makes.
std::string UserFolder() {
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r != nullptr && r[0] == '/' && FolderExists(r)) {
    std::string dir = r;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  const std::string dir = SystemTempFolder() + "quillseal-verifier-" + std::to_string(::geteuid());
  ::mkdir(dir.c_str(), 0700);
  struct stat st{};
  // Not a folder someone else made (or a link to one) in the shared folder.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return "";
  return dir + "/";
}

bool MakeAddress(const std::string& path, struct sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

bool WaitFor(int fd, short events, int timeoutMs) {
  struct pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// One path, up to the end of the connection's sending side; nothing at all
// is the request to raise the window.
bool ReadPath(int fd, std::string* path) {
  char buf[4096];
  for (;;) {
    if (!WaitFor(fd, POLLIN, kReadTimeoutMs)) return false;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    path->append(buf, static_cast<std::size_t>(n));
    if (path->size() > kMaxPathBytes) return false;
  }
  return path->empty() || ((*path)[0] == '/' && path->find('\0') == std::string::npos);
}

bool SameUser(int fd) {
  struct ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace

std::string InstanceChannel::DefaultSocketPath() {
  const std::string folder = UserFolder();
  if (folder.empty()) return "";
  return folder + "quillseal-verifier-" + DisplayPart() + ".sock";
}

InstanceChannel::InstanceChannel(std::string socketPath) : path_(std::move(socketPath)) {}

InstanceChannel::~InstanceChannel() {
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  // The lock goes with its descriptor; the lock file itself stays, so that a
  // starting instance never locks a file that is about to vanish.
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool InstanceChannel::Listen() {
  if (listenFd_ >= 0) return true;
  struct sockaddr_un addr{};
  if (!MakeAddress(path_, &addr)) return false;
  const int lock = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return false;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);  // another instance holds it: that one listens
    return false;
  }
  // Whatever socket is there was left by an instance that died.
  ::unlink(path_.c_str());
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0 || ::bind(s, reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0) {
    if (s >= 0) ::close(s);
    ::close(lock);
    return false;
  }
  lockFd_ = lock;
  listenFd_ = s;
  return true;
}

std::vector<std::string> InstanceChannel::Receive() {
  std::vector<std::string> got;
  if (listenFd_ < 0) return got;
  for (;;) {
    const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // none waits (EAGAIN), or a failure that a later call may not have
    }
    std::string path;
    if (SameUser(c) && ReadPath(c, &path)) {
      static const char kTaken = '1';
      ::send(c, &kTaken, 1, MSG_NOSIGNAL);
      got.push_back(std::move(path));
    }
    ::close(c);
  }
  return got;
}

bool InstanceChannel::Send(const std::string& path) const {
  if (path.empty()) return false;
  const std::string full = FullPath(path);
  if (full.empty() || full.size() > kMaxPathBytes || full.find('\0') != std::string::npos) return false;
  return Deliver(full);
}

bool InstanceChannel::AskToRaise() const { return Deliver(""); }

bool InstanceChannel::Deliver(const std::string& message) const {
  struct sockaddr_un addr{};
  if (!MakeAddress(path_, &addr)) return false;
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  bool taken = false;
  if (::connect(s, reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr) == 0) {
    std::size_t done = 0;
    while (done < message.size()) {
      const ssize_t n = ::send(s, message.data() + done, message.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    char answer = 0;
    taken = done == message.size() && ::shutdown(s, SHUT_WR) == 0 && WaitFor(s, POLLIN, kAnswerTimeoutMs) &&
            ::read(s, &answer, 1) == 1 && answer == '1';
  }
  ::close(s);
  return taken;
}

}  // namespace qlx::platform
