// The freedesktop.org lookups behind the association fallback: the MIME type
// of a file name (shared-mime-info globs), the default application of a MIME
// type (mimeapps.list, mimeinfo.cache) and its desktop entry's Exec line.
// Read directly from the XDG folders, so the answer depends only on the
// environment ($XDG_DATA_HOME, $XDG_DATA_DIRS, $XDG_CONFIG_HOME,
// $XDG_CONFIG_DIRS, $XDG_CURRENT_DESKTOP) and not on a desktop session.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/command_template.h"

namespace qlx::platform::xdg {

// Folders in order of precedence, without a final "/".
std::vector<std::string> DataDirs();    // $XDG_DATA_HOME, then $XDG_DATA_DIRS
std::vector<std::string> ConfigDirs();  // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS

// The MIME type of a file judged by its name; "" when no glob matches.
std::string MimeTypeOfName(const std::string& fileName);

// The desktop entry file of the default application for `mimeType` (also
// trying its alias and parent types); nullopt when there is none.
std::optional<std::string> DefaultApplication(const std::string& mimeType);

// The Exec line of a desktop entry file (string escapes undone); nullopt when
// the file is no usable application entry.
std::optional<std::string> DesktopEntryExec(const std::string& desktopFile);

// An Exec line split into its program and arguments by the desktop-entry
// quoting rules, the file field codes (%f %F %u %U) marking the file's place
// and the other field codes dropped (an argument of nothing else goes); a
// line without a file field gets the file as one more argument when
// expanded. nullopt when it cannot be parsed or names no program.
std::optional<CommandTemplate> ExecToCommandTemplate(const std::string& exec);

// The Exec value (before string escaping) that runs `args` exactly.
std::string QuoteExec(const std::vector<std::string>& args);

// A program's full path when it is on $PATH and executable.
std::optional<std::string> FindOnPath(const std::string& program);

}  // namespace qlx::platform::xdg
