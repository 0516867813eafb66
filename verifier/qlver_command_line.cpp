/*
 * Reads the arguments once from left to right into an action, a file and the place of "--", and
 * supplies the texts that the help and version actions print.
 */
#include "verifier/qlver_command_line.h"

#include "qlx_settings.h"

namespace qlx {

QlverCommandLine ParseQlverCommandLine(const std::vector<std::string>& args) {
  QlverCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      line.separator = i;
      // A file named earlier wins over the one after "--", and a "--" at the very end leaves the
      // name empty.
      if (line.file.empty() && i + 1 < args.size()) line.file = args[i + 1];
      break;
    }
    if (arg == "--help") {
      line.action = QlverCommandLine::Action::Help;
      return line;
    }
    if (arg == "--version") {
      line.action = QlverCommandLine::Action::Version;
      return line;
    }
    // The test for an empty argument comes before the look at its first character; such an
    // argument is skipped, never taken as the file.
    if (line.file.empty() && !arg.empty() && arg[0] != '-') line.file = arg;
  }
  return line;
}

std::string QlverUsage() {
  return "Usage: qlver [FILE]\n"
         "       qlver -- FILE\n"
         "Open the Quillseal Verifier's window and check the signed FILE at once.\n"
         "Other arguments that begin with \"-\" are ignored; a FILE whose name begins\n"
         "with \"-\" follows \"--\".\n"
         "\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "For a check in a terminal or a script, see qlcheck --help.\n";
}

std::string QlverVersionText() {
  return "qlver (Quillseal Verifier) " QLX_VERSION_TEXT "\n" QLX_LICENSE_NOTICE "\n";
}

}  // namespace qlx
