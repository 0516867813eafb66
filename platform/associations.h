// Which application opens a file or a file type: the registry's
// associations first, then the desktop's (freedesktop) defaults.
#pragma once

#include <string>

namespace qlx::platform {

// The command line that opens `path` with its associated application, with
// "%1" replaced by `path` (or the path appended after a blank) and
// "%SystemRoot%" by the Windows folder; "" when nothing was found.
// `extension` receives `path` from its last "." on (the whole path without one).
// Order: HKCR <extension> -> class "shell\open\command"; HKCR
// "Unknown\shell\openas\command"; the freedesktop default application of the
// file's MIME type; `xdg-open "%1"` when xdg-open is on $PATH.
std::string FindOpenCommand(const std::string& path, std::string* extension);
// The open command of a file type (".html"), "%1" left in place and
// "%SystemRoot%" expanded; "" when none. Order: HKCR; for ".html"/".htm"
// $BROWSER; the freedesktop default application of the type.
std::string FindTypeOpenCommand(const std::string& typeKey);

}  // namespace qlx::platform
