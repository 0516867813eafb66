// The "Verify Signature" entry for every file: the shell verb "checksig" in
// the registry (whose key is the switch, as the setup program writes it too)
// and, so that the switch works on a Linux desktop, the entries of
// platform/verb_entries.h: a desktop entry for "Open With" and the
// context-menu actions of Dolphin, Nemo and Nautilus, each starting the
// verifier with the file.
#pragma once

#include <string>

namespace qlx {

inline constexpr const char* kShellVerb = "checksig";
inline constexpr const char* kShellVerbMenuText = "&Verify Signature";
inline constexpr const char* kShellVerbKey = "*\\shell\\checksig";
inline constexpr const char* kShellVerbCommandKey = "*\\shell\\checksig\\command";
// The status text of the "Verifier Shortcut" command.
inline constexpr const char* kVerifierShortcutPrompt = "Enable/Disable right-mouse-clicking shortcut \"Verify Signature\"";

// The verb's command: `homeDir` (ending in the separator), the program
// "qlver" with the platform's executable suffix, a blank and "%1" in quotes.
std::string ShellVerbCommand(const std::string& homeDir);

// The check mark of "Verifier Shortcut": the verb key exists (with or
// without its command key).
bool VerifierShortcutOn();

// The "Open With" desktop entry's file:
// $XDG_DATA_HOME/applications/quillseal-verify-signature.desktop.
std::string VerifyDesktopEntryPath();
// Its contents for a verifier in `homeDir`.
std::string VerifyDesktopEntryText(const std::string& homeDir);

// The "Verifier Shortcut" command: when on, deletes the command key and then
// the verb key; otherwise registers the verb for `homeDir`. The desktop
// entries then follow the registry: all present while the verb key exists,
// all absent otherwise. Nothing is reported; returns the state afterwards.
bool ToggleVerifierShortcut(const std::string& homeDir);

}  // namespace qlx
