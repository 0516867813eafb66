// Path, folder, association and process services shared by the programs,
// and the registry key-path routines (existence, creation, shell verbs,
// deletion) that the verifier, the setup program and the install log's
// removal engine share.
//
// Paths use the native separator kSep ("/"); the root "/" plays the part of a
// drive root. Rules about ":" and drive letters belong to Windows only.
#pragma once

#include <string>
#include <vector>

#include "platform/command_template.h"
#include "platform/registry.h"

namespace qlx::platform {

// ---- file kind and folder paths
// -1 unusable name, 0 other file, 1 executable (".exe"), 2 ZIP archive (".zip"),
// judged by the name only.
using FileKind = int;
inline constexpr FileKind kFileKindUnusable = -1;
inline constexpr FileKind kFileKindOther = 0;
inline constexpr FileKind kFileKindExe = 1;
inline constexpr FileKind kFileKindZip = 2;
FileKind FileKindOf(const std::string& path);

// The folder part of `path`, ending in "/"; "/" for a bare name.
std::string FolderOfPath(const std::string& path);

// `folder` ends with "/". 0 missing and cannot be made (with showMessage: the
// box "ERROR - Cannot Create New Folder."), 1 exists, 2 created.
int EnsureFolder(const std::string& folder, bool showMessage);
// Makes every missing level below the first "/"; 0 at the first level that
// fails (or a path longer than 259 characters with its final "/"), otherwise
// the result of the last level (1 or 2); the root alone gives 1.
int EnsureFolderPath(const std::string& path, bool showMessage);

// ---- associations
// The program and arguments that open `path` with its associated
// application; empty when nothing was found. The template is split into
// arguments first and `path` then put into each "%1" ("%L", "%*"), or added
// as one more argument when it has none, so the path is always exactly one
// argument whatever it holds. "%SystemRoot%" in the template's own text is the
// Windows folder. `extension` receives `path` from its last "." on (the whole
// path without one).
// Order: HKCR <extension> -> class "shell\open\command"; HKCR
// "Unknown\shell\openas\command"; the freedesktop default application of the
// file's MIME type; `xdg-open "%1"` when xdg-open is on $PATH.
std::vector<std::string> FindOpenCommand(const std::string& path, std::string* extension);
// The open command of a file type (".html"), its places kept for the caller
// and "%SystemRoot%" expanded; empty when none. Order: HKCR; for
// ".html"/".htm" $BROWSER ("%s" its place); the freedesktop default
// application of the type.
CommandTemplate FindTypeOpenCommand(const std::string& typeKey);
// `xdg-open "%1"` when xdg-open is on $PATH, else empty.
CommandTemplate XdgOpenTemplate();

// ---- processes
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

// ---- registry key paths (levels separated by "\\"; at most 1999 characters
// are used and a final "\\" is dropped, except for OpenPathCreate's path)
// 1 the key exists, 0 a level is missing, -99 empty path.
int KeyPathExists(RootKey root, const std::string& path);
// Every level of `path` must exist (-103 otherwise); creates or opens `name`
// under the last one (-104 on failure) and hands it back in `key`; 0 on success.
int OpenPathCreate(RootKey root, const std::string& path, const std::string& name,
                   RegKey* key);
// Creates or updates HKCR "*\shell\<verb>" (default value `menuText`) and its
// "command" subkey (default value `command`). 0; -100 menu text not set, -101
// command not set, -103 a level cannot be opened, -104 a key cannot be created.
int RegisterShellVerb(const std::string& verb, const std::string& menuText,
                      const std::string& command);
// Deletes the last level of `path` from the level before it: 0 deleted, -99
// empty path, -101 a level above it is missing, -102 the deletion failed
// (missing, has subkeys, root not writable).
int DeleteKeyPath(RootKey root, const std::string& path);

namespace detail {
// FolderOfPath for a given separator, with the drive rule (":") when asked:
// the rule of the Windows build, kept testable here.
std::string FolderOfPath(const std::string& path, char sep, bool driveColons);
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
