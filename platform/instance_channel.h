// One verifier per user and display: a second "qlver FILE" hands its file to
// the one already running, over a local socket, and ends.
//
// The running verifier holds a lock file beside the socket for as long as it
// lives, so that exactly one process listens even when two start at once,
// and a socket left behind by a verifier that died is replaced. A connection
// carries one path (absolute, at most PATH_MAX - 1 bytes, ended by closing
// the sending side), or nothing at all to ask only that the window comes to
// the front, and is answered with "1" once it was taken. Only processes of
// the same user are heard.
//
// On Windows the channel is a named pipe per user and session
// ("\\.\pipe\...", the user's SID and the session's number in its name),
// whose only instance the running verifier makes (a second Listen fails, as
// the pipe's first instance is taken); the pipe admits the user's SID alone
// and each side checks the other's process belongs to the same user. A
// message is the path's UTF-8 bytes and a NUL, answered the same way.
//
// The window wiring: at start-up, Listen(); when it fails, Send(the file of
// the command line) and end when that succeeds (start normally when it does
// not); without a file, AskToRaise() instead of Send(). While running, watch
// fd() for reading (or poll Receive() from a timer), raise the window for
// each item Receive() gives and check each one that is not empty.
#pragma once

#include <string>
#include <vector>

namespace qlx::platform {

class InstanceChannel {
 public:
  // The socket for this user and display: $XDG_RUNTIME_DIR (which is the
  // user's own) or else a folder of the user's own, mode 0700, in the system
  // temporary folder; the name carries the display ($DISPLAY, else
  // $WAYLAND_DISPLAY). "" when no such folder can be had.
  static std::string DefaultSocketPath();

  explicit InstanceChannel(std::string socketPath = DefaultSocketPath());
  ~InstanceChannel();  // stops listening and removes the socket
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // Becomes the instance that listens. False when another process of the
  // user is that instance already, or the socket cannot be made.
  bool Listen();
  bool listening() const { return listenFd_ >= 0 || pipe_ != nullptr; }
  // The listening socket, readable when a connection waits; -1 when not
  // listening, and on Windows (poll Receive() there).
  int fd() const { return listenFd_; }

  // Takes every connection that waits, without waiting for more, and
  // returns their paths in order of arrival; "" for a request to raise.
  std::vector<std::string> Receive();

  // Hands `path` (made absolute from this process's current folder) to the
  // listening instance; true when that instance took it.
  bool Send(const std::string& path) const;
  // Asks the listening instance to come to the front; true when it took that.
  bool AskToRaise() const;

  const std::string& socketPath() const { return path_; }

 private:
  bool Deliver(const std::string& message) const;

  std::string path_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  // Windows: the pipe, the event of its pending connection, its OVERLAPPED.
  void* pipe_ = nullptr;
  void* connectEvent_ = nullptr;
  void* overlapped_ = nullptr;
  bool armed_ = false;      // a connection is awaited
  bool connected_ = false;  // a caller is there
};

}  // namespace qlx::platform
