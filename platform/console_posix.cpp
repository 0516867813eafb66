#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"

namespace qlx::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

void PrepareStandardStreams() {}

int WriteStandardOutput(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return 0;
  return errno ? errno : EIO;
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
