// How the end of the user's session reaches a program with windows, and the
// clock its progress hooks read.
//
// On POSIX a logoff or shutdown comes as SIGTERM (or SIGHUP when the
// terminal goes); CatchSessionEnd() catches both, unless whoever started the
// program has them ignored (nohup), and EndOfSessionAsked() tells the
// window's timer once per signal. A second signal before the window acted
// on the first ends the process, its temporary files removed. On Windows
// the session's end comes to the windows themselves (WM_QUERYENDSESSION,
// WM_ENDSESSION): nothing to catch, and EndOfSessionAsked() stays false.
#pragma once

namespace qlx::platform {

void CatchSessionEnd();
// True once for each end of session signalled since the last call.
bool EndOfSessionAsked();

// Milliseconds of a monotonic clock that is cheap to read, a few
// milliseconds coarse; only differences mean anything.
long long CoarseMonotonicMillis();

}  // namespace qlx::platform
