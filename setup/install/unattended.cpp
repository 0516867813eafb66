/*
 * Turns the setup command line into the answers the wizard would collect, and answers message
 * boxes when nobody is at the screen. A parsed command line goes on to UnattendedChoices, which
 * builds the same SetupChoices that RunWizard fills. UnattendedAnswer stands apart and depends
 * only on the request it is given.
 */
#include "setup/install/unattended.h"

#include <cstdio>

namespace qlx::setup {

bool ParseSetupCommandLine(int argc, const char* const* argv, SetupCommandLine* parsed,
                           std::string* error) {
  *parsed = SetupCommandLine{};
  if (argc < 2) return true;
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    // Help counts only when it stands alone: with argc 3 the flag stays false and the call fails
    // with an error.
    parsed->help = argc == 2;
    if (!parsed->help) *error = "--help takes no other option";
    return parsed->help;
  }
  if (first != "--unattended") {
    // Other words stay the wizard's (its command line only names the program).
    if (first.rfind("-", 0) != 0) return true;
    *error = "unknown option: " + first;
    return false;
  }
  parsed->unattended = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-desktop") {
      parsed->desktop = false;
    } else if (arg == "--no-start-menu") {
      parsed->startMenu = false;
    } else if (arg == "--dir") {
      if (i + 1 >= argc) {
        *error = "--dir needs a folder";
        return false;
      }
      // Takes the next word whatever it looks like, so "--dir --no-desktop" names a folder; the
      // last of several --dir options wins.
      parsed->dir = argv[++i];
    } else {
      *error = "unknown option: " + arg;
      return false;
    }
  }
  return true;
}

SetupChoices UnattendedChoices(const SetupCommandLine& parsed) {
  SetupChoices choices;
  // The folder goes through page 1's rule, as if it had been typed there.
  choices.installFolder = InstallFolderFromEntry(parsed.dir ? *parsed.dir : DefaultInstallFolder());
  choices.desktopOption = parsed.desktop ? 1 : 0;
  choices.startMenuOption = parsed.startMenu ? 1 : 0;
  return choices;
}

platform::MbAnswer UnattendedAnswer(const platform::MessageBoxRequest& request) {
  const auto buttons = platform::ButtonsOf(request.buttons);
  // The list must hold at least one button, since front() on an empty one is undefined.
  platform::MbAnswer answer = buttons.front();
  for (platform::MbAnswer b : buttons) {
    if (b == platform::MbAnswer::No) answer = b;
  }
  std::fprintf(stderr, "setup: %s: %s\n", request.title.c_str(), request.text.c_str());
  if (buttons.size() > 1) std::fprintf(stderr, "setup: answered %s\n", platform::AnswerName(answer));
  std::fflush(stderr);
  return answer;
}

}  // namespace qlx::setup
