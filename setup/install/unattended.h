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
  bool unattended = false;
  std::optional<std::string> dir;
  bool desktop = true;
  bool startMenu = true;
};

// Options are read only when the first argument is "--unattended"; any other
// command line is the wizard's. False with `error` for an unknown or
// incomplete option.
bool ParseSetupCommandLine(int argc, const char* const* argv, SetupCommandLine* parsed,
                           std::string* error);

inline constexpr char kUsage[] =
    "usage: setup [--unattended [--dir FOLDER] [--no-desktop] [--no-start-menu]]\n";

// The wizard's answers for an unattended run.
SetupChoices UnattendedChoices(const SetupCommandLine& parsed);

// Message boxes of an unattended run: each is printed to standard error and
// answered without anyone there, so every "do you want to continue?" is
// answered No (a failure then rolls back) and every other box with its
// first button.
platform::MbAnswer UnattendedAnswer(const platform::MessageBoxRequest& request);

}  // namespace qlx::setup
