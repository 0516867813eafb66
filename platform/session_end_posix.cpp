/*
 * Turns SIGTERM and SIGHUP into a flag that the program polls. The handler only stores flags on
 * the first signal; EndOfSessionAsked() takes the request and clears it, so that it is reported
 * once.
 */
#include <csignal>
#include <ctime>

#include "platform/session_end.h"
#include "platform/temp_files.h"

namespace qlx::platform {
namespace {

volatile std::sig_atomic_t g_asked = 0;
volatile std::sig_atomic_t g_signalled = 0;

void OnSignal(int sig) {
  // A second one means the window could not act on the first.
  if (g_signalled) DieOfSignal(sig);
  g_signalled = 1;
  g_asked = 1;
}

void Catch(int sig) {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchSessionEnd() {
  Catch(SIGTERM);
  Catch(SIGHUP);
}

bool EndOfSessionAsked() {
  if (!g_asked) return false;
  g_asked = 0;
  return true;
}

long long CoarseMonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  // The nanoseconds are cut, not rounded: 2 s and 345678901 ns give 2345.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace qlx::platform
