#include <chrono>

#include "platform/session_end.h"

namespace qlx::platform {

// The window toolkit hands WM_QUERYENDSESSION and WM_ENDSESSION to the
// program as events of its own.
void CatchSessionEnd() {}
bool EndOfSessionAsked() { return false; }

long long CoarseMonotonicMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace qlx::platform
