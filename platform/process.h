// Command lines and processes: the Windows rules for splitting and joining a
// command line, and starting a program without a shell.
#pragma once

#include <string>
#include <vector>

namespace qlx::platform {

// Splits a command line into arguments by the Windows rules: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n and the
// quote groups, 2n+1 give n and a literal quote, other backslashes are
// literal, "" inside quotes is one literal quote. The program (first item)
// only has its quotes removed.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The opposite: one command line that SplitCommandLine turns back into `args`.
std::string JoinCommandLine(const std::vector<std::string>& args);

// Makes `folder` the current folder (kept afterwards) and starts
// `commandLine` as a new process with posix_spawnp, never through a shell,
// with this process's environment. It is not waited for; it is reaped when it
// ends. True when the process was started. Only for command lines made
// wholly by the program: a path or an address from outside goes into a
// CommandTemplate and is started with the form below, never spliced into
// text that is split afterwards.
bool StartCommand(const std::string& commandLine, const std::string& folder);
// The same for a program and arguments already apart (FindOpenCommand's).
bool StartCommand(const std::vector<std::string>& args, const std::string& folder);
// Starts `args` without changing the current folder; same reaping.
bool StartProcess(const std::vector<std::string>& args);

namespace detail {
// The arguments after the program: SplitCommandLine's rules without the
// program's special case.
std::vector<std::string> SplitArguments(const std::string& text);
// One argument after the program, quoted for SplitArguments when it needs it
// (or always).
std::string QuoteArgument(const std::string& arg, bool always);
// The program item, in quotes when it holds a blank.
std::string QuoteProgram(const std::string& program);
}  // namespace detail

}  // namespace qlx::platform
