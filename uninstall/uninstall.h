// The uninstaller: reads the install log named on its command line, asks the
// user, and removes what the log lists. No window of its own; all it shows are
// message boxes (platform::MessageBox).
#pragma once

#include <chrono>
#include <string>

#include "platform/messagebox.h"

namespace qlx {

// The log's name when the command line is empty, in the current folder.
inline constexpr char kDefaultUninstallLog[] = "Deinst.lst";

// The command line after the program's name: the arguments joined by single
// blanks, so that a path with blanks passed unquoted comes back whole.
std::string UninstallCommandLine(int argc, const char* const* argv);

// What the program's command line asks for. "--unattended" as the first
// argument, then optionally "--remove-settings", then the log's path (the
// rest, joined as above): the questions are answered without a window.
// "--help" alone: the usage. Any other command line is the log's path whole.
struct UninstallArguments {
  bool help = false;
  bool unattended = false;
  bool removeSettings = false;
  std::string logPath;  // "" for "Deinst.lst" in the current folder
};
UninstallArguments ParseUninstallArguments(int argc, const char* const* argv);
// The same from the command line's text after the program's name (as
// Windows passes it, blanks and quotes unchanged): the option words must be
// followed by a blank or end the line; the log's path is the rest, taken
// whole, except that a path in one pair of double quotes (as a shortcut or
// a quoting uninstall entry gives it) loses them: no file name holds a quote.
UninstallArguments ParseUninstallCommandTail(const std::string& tail);

// What "--help" prints.
extern const char kUninstallHelp[];

// The answers of the unattended mode: Yes to the removal, Yes to the
// settings question only when `removeSettings`, OK to a box with nothing to
// choose. Each box is printed on standard error with the answer given.
platform::MessageBoxImpl UnattendedAnswers(bool removeSettings);

// One run of the uninstaller with `commandLine` taken whole as the log's path
// ("Deinst.lst" in the current folder when empty). `settle` is the pause
// between closing the log and deleting it. Always 0, the program's exit code.
int RunUninstaller(const std::string& commandLine,
                   std::chrono::milliseconds settle = std::chrono::milliseconds(500));

}  // namespace qlx
