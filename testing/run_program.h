// Runs a real program of the build as a child process, for tests of whole
// programs: its exit code, standard output and standard error.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qlx::testing {

struct ProgramRun {
  int exitCode = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::filesystem::path folder;                // working folder; empty: this process's
  std::map<std::string, std::string> env;      // added to (or replacing in) this process's environment
  std::string input;                           // standard input (empty: /dev/null)
};

// `args[0]` is the program's path (for a program of the build: ProgramPath("qlcheck")).
ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// A program of this build: <build>/bin/<name>.
std::string BuiltProgram(const std::string& name);

}  // namespace qlx::testing
