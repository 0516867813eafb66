#include "verifier/actions/shell_verb.h"

#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/verb_entries.h"

namespace qlx {
namespace {

using platform::RootKey;

std::string ProgramOf(const std::string& homeDir) {
  return homeDir + "qlver" + std::string(platform::kExeSuffix);
}

}  // namespace

// The program is quoted when its folder holds a blank ("QLX Verifier"), so
// that the command line splits into the program and the file.
std::string ShellVerbCommand(const std::string& homeDir) {
  return platform::JoinCommandLine({ProgramOf(homeDir)}) + " \"%1\"";
}

bool VerifierShortcutOn() { return platform::KeyPathExists(RootKey::HKCR, kShellVerbKey) == 1; }

std::string VerifyDesktopEntryPath() { return platform::VerbEntryPaths().front(); }

std::string VerifyDesktopEntryText(const std::string& homeDir) {
  return platform::VerbEntries(ProgramOf(homeDir)).front().text;
}

bool ToggleVerifierShortcut(const std::string& homeDir) {
  if (VerifierShortcutOn()) {
    // The command key first: a key with subkeys cannot be deleted. A verb
    // key without its command key is switched off all the same.
    platform::DeleteKeyPath(RootKey::HKCR, kShellVerbCommandKey);
    platform::DeleteKeyPath(RootKey::HKCR, kShellVerbKey);
    if (!VerifierShortcutOn()) platform::RemoveVerbEntries();
  } else {
    platform::RegisterShellVerb(kShellVerb, kShellVerbMenuText, ShellVerbCommand(homeDir));
    if (VerifierShortcutOn()) platform::WriteVerbEntries(ProgramOf(homeDir));
  }
  return VerifierShortcutOn();
}

}  // namespace qlx
