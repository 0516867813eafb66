// The uninstaller: reads the install log named on its command line, asks the
// user, and removes what the log lists. No window of its own; all it shows are
// message boxes (platform::MessageBox).
#pragma once

#include <chrono>
#include <string>

namespace qlx {

// The log's name when the command line is empty, in the current folder.
inline constexpr char kDefaultUninstallLog[] = "Deinst.lst";

// The command line after the program's name: the arguments joined by single
// blanks, so that a path with blanks passed unquoted comes back whole.
std::string UninstallCommandLine(int argc, const char* const* argv);

// One run of the uninstaller with `commandLine` taken whole as the log's path
// ("Deinst.lst" in the current folder when empty). `settle` is the pause
// between closing the log and deleting it. Always 0, the program's exit code.
int RunUninstaller(const std::string& commandLine,
                   std::chrono::milliseconds settle = std::chrono::milliseconds(500));

}  // namespace qlx
