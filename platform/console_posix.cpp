#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"

namespace qlx::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

std::optional<std::string> CommandLineTail() { return std::nullopt; }

void PrepareStandardStreams() {}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

// Straight to the descriptor, in as few writes as it takes: a report is
// never split by a buffer's edge, and nothing waits in a buffer.
int WriteStandardOutput(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int FlushStandardOutput() { return std::fflush(stdout) == 0 ? 0 : (errno ? errno : EIO); }

long long ReadStandardInput(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void CatchInterrupt(void (*handler)(int)) {
  struct sigaction sa {}, before {};
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;  // a read or write in progress carries on
  sigemptyset(&sa.sa_mask);
  // A background job started with Ctrl+C ignored keeps ignoring it.
  if (::sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler != SIG_IGN) ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace qlx::platform
