// Which application opens a file or a file type: the registry's
// associations first, then the desktop's (freedesktop) defaults.
#pragma once

#include <string>
#include <vector>

#include "platform/command_template.h"

namespace qlx::platform {

// The program and arguments that open `path` with its associated
// application; empty when nothing was found. The template is split into
// arguments first and `path` then put into each "%1" ("%L", "%*"), or added
// as one more argument when it has none, so the path is always exactly one
// argument whatever it holds. "%SystemRoot%" in the template's own text is the
// Windows folder. `extension` receives `path` from its last "." on (the whole
// path without one).
// Order: HKCR <extension> -> class "shell\open\command"; HKCR
// "Unknown\shell\openas\command"; the freedesktop default application of the
// file's MIME type; `xdg-open "%1"` when xdg-open is on $PATH.
std::vector<std::string> FindOpenCommand(const std::string& path, std::string* extension);
// The open command of a file type (".html"), its places kept for the caller
// and "%SystemRoot%" expanded; empty when none. Order: HKCR; for
// ".html"/".htm" $BROWSER ("%s" its place); the freedesktop default
// application of the type.
CommandTemplate FindTypeOpenCommand(const std::string& typeKey);
// `xdg-open "%1"` when xdg-open is on $PATH, else empty (always on Windows).
CommandTemplate XdgOpenTemplate();
// The handler of web addresses of `scheme` ("https"): the freedesktop
// default application of "x-scheme-handler/<scheme>", on Windows the
// shell's open command of the protocol; empty when none.
CommandTemplate SchemeHandlerTemplate(const std::string& scheme);

namespace detail {
// The system's answer where HKCR has none: on POSIX the freedesktop default
// application (then xdg-open; $BROWSER first for ".html"/".htm"), on Windows
// AssocQueryStringW's open command.
CommandTemplate SystemOpenTemplate(const std::string& fileName);
CommandTemplate SystemTypeOpenTemplate(const std::string& typeKey);
}  // namespace detail

}  // namespace qlx::platform
