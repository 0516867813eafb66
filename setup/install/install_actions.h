// The setup program's install actions: each one makes one thing and writes
// its install-log line, so that the uninstaller (and the setup's own
// rollback) can remove it again.
//
// Paths use the native separator; a log that is null records nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qlx::setup {

// The setup folder from the first token of the command line (the program,
// quotes removed): its full path cut after the last separator. When the full
// path would be longer than 500 characters, the token itself is cut there.
std::string SetupFolderOf(const std::string& programToken);

// `folder` with a separator at its end.
std::string WithSep(std::string folder);

// Copies sourceFolder + fileName to destFolder + destName (destName empty:
// fileName). replace false keeps an existing target, and the copy then
// fails. 0, and the line "File:" + target when a log is given; -1 on failure.
int CopyToFolder(const std::string& sourceFolder, const std::string& fileName,
                 const std::string& destFolder, std::FILE* log, bool replace,
                 const std::string& destName = "");

// The desktop's special folder "Desktop", "Start Menu" or "Programs" into
// `folder` (no final separator). The registry's "Shell Folders" value when
// stored, else the desktop's own place for it, which is made when missing
// (the Windows shell always has them). 0; -1 no such folder (an unknown name
// or a value that is not a string), -6 longer than 260 characters, -7 the
// folder is missing and cannot be made.
int GetShellFolder(const std::string& valueName, std::string* folder);

// The shortcut file linkFolder + linkName (a desktop entry, ".desktop")
// that starts destFolder + targetName with `arguments` and is described by
// linkName, with the menu's `icon` and `categories` when given. Its "File:"
// line is written first, whether or not the shortcut can be made. 0 or -1.
int CreateShortcut(const std::string& destFolder, const std::string& targetName,
                   const std::string& arguments, const std::string& linkName,
                   const std::string& linkFolder, std::FILE* log, const std::string& icon = "",
                   const std::string& categories = "");

// `out` = parentFolder + name + separator (separators only where missing);
// -1 when parentFolder and name together exceed 260 characters; else the
// folder's levels are made (0 or 53) and on success the line "Dire:" + out
// is written.
int MakeSubfolder(const std::string& parentFolder, const std::string& name, std::string* out,
                  std::FILE* log);

// What the system's list of installed programs shows of an entry beside its
// name: the program's icon (a path), its version, its publisher and the
// installed files' size in KiB. The entry then also says that it offers
// neither a change nor a repair.
struct UninstallEntryDetails {
  std::string displayIcon;
  std::string displayVersion;
  std::string publisher;
  std::uint32_t estimatedSizeKiB = 0;
};

// The system's uninstall entry HKLM <kUninstallKey>\<keyName> with the
// values "DisplayName" and "UninstallString" (then, with `details`, the
// strings "DisplayIcon", "DisplayVersion", "Publisher" and the integers
// "EstimatedSize", "NoModify" = 1, "NoRepair" = 1); the line "HKLM:" + its
// path once the key exists, which removes all of them. 0; -100 DisplayName
// or -101 UninstallString not set; -102 one of the details not set;
// -103/-104 from OpenPathCreate.
int RegisterUninstaller(const std::string& keyName, const std::string& displayName,
                        const std::string& command, std::FILE* log,
                        const UninstallEntryDetails* details = nullptr);

// The size in KiB, rounded up, of the regular files among `paths` (others
// count nothing), as the uninstall entry's "EstimatedSize" gives it.
std::uint32_t SizeInKiB(const std::vector<std::string>& paths);

// The Explorer verb for all files, HKCR "*\shell\<verb>" with its
// "command" subkey, and the two lines "HKCR:*\shell\<verb>\command" and
// "HKCR:*\shell\<verb>" (the subkey first, so that it is deleted first).
// 0; -100 caption not set; -101 command not set; -103/-104 from OpenPathCreate.
int RegisterShellVerb(const std::string& verb, const std::string& caption,
                      const std::string& command, std::FILE* log);

// What makes the verb visible on this desktop, where file managers do not
// read the registry: the desktop entries of platform/verb_entries.h for the
// verifier `program` (its full path). Each one's "File:" line is written
// first, whether or not it can be made. 0 when all were made, else -1.
int CreateVerbEntries(const std::string& program, std::FILE* log);

// The uninstall command: the uninstaller in double quotes (so that a path
// with blanks reads back as one program) and, after a blank, the log's path
// unchanged, which the uninstaller takes whole.
std::string UninstallCommand(const std::string& uninstallerPath, const std::string& logPath);

}  // namespace qlx::setup
