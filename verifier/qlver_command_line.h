// The verifier's command line, read before the window toolkit starts: the
// program and optionally one file, or one of the two words --help and
// --version, which print to standard output and need no display.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qlx {

struct QlverCommandLine {
  enum class Action { Window, Help, Version };
  Action action = Action::Window;
  // The file to check at once: the first argument that does not begin with
  // "-" (others are ignored, as they always were), else the one after "--".
  std::string file;
  // Where "--" stands among the arguments (npos: nowhere). What follows it is
  // the verifier's own: the toolkit reads only the arguments before it.
  std::size_t separator = std::string::npos;
};

// `args` without the program's name. Only the exact words "--help" and
// "--version" ask for the texts below; after "--" they are file names.
QlverCommandLine ParseQlverCommandLine(const std::vector<std::string>& args);

// What --help and --version print.
std::string QlverUsage();
std::string QlverVersionText();

}  // namespace qlx
