// The setup program's command line. Without options it runs the wizard and
// uses its command line only to find its own folder. For administrators and
// tests it also runs unattended:
//     setup --unattended [--dir FOLDER] [--no-desktop] [--no-start-menu]
// which installs with the wizard's answers given by the options, shows no
// window and prints every message to standard error.
#pragma once

#include <optional>
#include <string>

#include "platform/messagebox.h"
#include "setup/install/wizard.h"

namespace qlx::setup {

struct SetupCommandLine {
  bool help = false;  // "--help" or "-h": print kHelp and end with 0
  bool unattended = false;
  std::optional<std::string> dir;
  bool desktop = true;
  bool startMenu = true;
};

// Options are read only when the first argument is "--unattended" (or it is
// "--help"); without arguments the wizard runs. False with `error` for an
// unknown or incomplete option, also one given without "--unattended".
bool ParseSetupCommandLine(int argc, const char* const* argv, SetupCommandLine* parsed,
                           std::string* error);

inline constexpr char kUsage[] =
    "usage: setup [--unattended [--dir FOLDER] [--no-desktop] [--no-start-menu]]\n";

// What "setup --help" prints (on standard output).
inline constexpr char kHelp[] =
    "usage: setup [--unattended [--dir FOLDER] [--no-desktop] [--no-start-menu]]\n"
    "       setup --help\n"
    "\n"
    "Installs the Quillseal Verifier from the folder that holds this program,\n"
    "data1.qlz, Trust.db and UninstallQLX.\n"
    "\n"
    "Without options the setup wizard asks for the folder and the shortcuts.\n"
    "  --unattended     install without a window; every message goes to standard\n"
    "                   error, and every \"do you want to continue?\" is answered No\n"
    "  --dir FOLDER     the installation folder (default: the wizard's, Corvanta\\QLX\n"
    "                   Verifier in the folder for programs: Program Files on\n"
    "                   Windows, ~/.local/opt elsewhere)\n"
    "  --no-desktop     no shortcut on the desktop\n"
    "  --no-start-menu  no item in the Start menu\n"
    "  --help           print this text\n"
    "\n"
    "Exit codes: 0 installation complete; 1 rolled back (what it had done was\n"
    "removed again); 2 ended before anything was installed (a usage error, a\n"
    "cancelled wizard, a refused start, an archive that cannot be installed:\n"
    "damaged, encrypted, empty or without the verifier; a file it would replace\n"
    "in use by a running program, such as a running verifier on Windows).\n";

// The wizard's answers for an unattended run.
SetupChoices UnattendedChoices(const SetupCommandLine& parsed);

// Message boxes of an unattended run: each is printed to standard error and
// answered without anyone there, so every "do you want to continue?" is
// answered No (a failure then rolls back) and every other box with its
// first button.
platform::MbAnswer UnattendedAnswer(const platform::MessageBoxRequest& request);

}  // namespace qlx::setup
