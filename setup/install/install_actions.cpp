/*
 * Carries out the single steps of an installation: copying files, making folders and shortcuts,
 * and registering the uninstaller and the shell verb. Steps that take a log record there what they
 * make, and a null log turns the recording off. The steps that return an int give 0 for success
 * and another value for the stage that failed. Some log before they act and some after, which
 * decides whether a failed step leaves a line behind.
 */
#include "setup/install/install_actions.h"

#include <algorithm>

#include "installlog/install_log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/verb_entries.h"
#include "setup/install/setup_texts.h"
#include "setup/zip/ziparchive.h"

namespace qlx::setup {
namespace {

using platform::RootKey;

void Log(std::FILE* log, const char* tag, const std::string& argument) {
  if (log == nullptr) return;
  WriteLogLine(log, tag, argument);
  // Each line reaches the disk before the thing it names is made, so that
  // even an installation that is killed can be undone from its log.
  std::fflush(log);
}

}  // namespace

// An empty folder becomes the separator alone.
std::string WithSep(std::string folder) {
  if (folder.empty() || folder.back() != platform::kSep) folder += platform::kSep;
  return folder;
}

// Strips the quotes, then cuts after the last separator, which stays: with "/" as separator,
// "/a/b/setup" gives "/a/b/". The token itself is used when the resolved path is empty or over 500
// bytes; a name without a separator gives an empty string.
std::string SetupFolderOf(const std::string& programToken) {
  std::string token = programToken;
  std::erase(token, '"');
  std::string full = platform::ProgramPath(token);
  if (full.empty() || full.size() > 500) full = token;
  const std::size_t cut = full.rfind(platform::kSep);
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

int CopyToFolder(const std::string& sourceFolder, const std::string& fileName,
                 const std::string& destFolder, std::FILE* log, bool replace,
                 const std::string& destName) {
  const std::string from = WithSep(sourceFolder) + fileName;
  const std::string to = WithSep(destFolder) + (destName.empty() ? fileName : destName);
  if (!platform::CopyFile(from, to, replace)) return -1;
  // Logged only once the copy has succeeded, so a refused copy leaves no line.
  Log(log, InstallLog::kFile, to);
  return 0;
}

// Returns -1 for an unknown or empty folder, -6 for a path over 260 bytes and -7 for a missing
// folder that cannot be made. The output is written only on success, without an added separator.
int GetShellFolder(const std::string& valueName, std::string* folder) {
  const std::optional<std::string> found = platform::ShellFolder(valueName);
  if (!found || found->empty()) return -1;
  if (found->size() > 260) return -6;
  if (!platform::FolderExists(*found) && platform::EnsureFolderPath(WithSep(*found), false) == 0)
    return -7;
  if (folder != nullptr) *folder = *found;
  return 0;
}

int CreateShortcut(const std::string& destFolder, const std::string& targetName,
                   const std::string& arguments, const std::string& linkName,
                   const std::string& linkFolder, std::FILE* log, const std::string& icon,
                   const std::string& categories) {
  const std::string link = platform::ShortcutPath(linkFolder, linkName);
  // The line goes in first and stays in the log even if the shortcut then fails.
  Log(log, InstallLog::kFile, link);
  return platform::CreateShortcutFile(link, WithSep(destFolder) + targetName, arguments, linkName, icon,
                                      categories)
             ? 0
             : -1;
}

int MakeSubfolder(const std::string& parentFolder, const std::string& name, std::string* out,
                  std::FILE* log) {
  // The sum leaves out the separators added below: 200 and 60 bytes still pass.
  if (parentFolder.size() + name.size() > 260) return -1;
  std::string folder = WithSep(parentFolder) + name;
  folder = WithSep(folder);
  // Set before the folder is made, so the caller gets the path even when that fails.
  if (out != nullptr) *out = folder;
  const int rc = CreateFolderLevels(folder);
  if (rc == 0) Log(log, InstallLog::kDir, folder);
  return rc;
}

int RegisterUninstaller(const std::string& keyName, const std::string& displayName,
                        const std::string& command, std::FILE* log,
                        const UninstallEntryDetails* details) {
  // Windows always has its list of installed programs; this registry starts
  // empty, so the list's own key is made first (and never logged).
  platform::Registry::CreateKey(RootKey::HKLM, kUninstallKey);
  platform::RegKey key;
  const int rc = platform::OpenPathCreate(RootKey::HKLM, kUninstallKey, keyName, &key);
  if (rc != 0) return rc;
  // From here the key exists; logging it before its values keeps it listed when one of them fails.
  Log(log, InstallLog::kHKLM, std::string(kUninstallKey) + "\\" + keyName);
  if (!key.SetString("DisplayName", displayName)) return -100;
  if (!key.SetString("UninstallString", command)) return -101;
  if (details == nullptr) return 0;
  // The chain stops at the first value that fails, leaving the later ones unwritten; -102 does not
  // tell which it was.
  const bool set = key.SetString("DisplayIcon", details->displayIcon) &&
                   key.SetString("DisplayVersion", details->displayVersion) &&
                   key.SetString("Publisher", details->publisher) &&
                   key.SetDword("EstimatedSize", details->estimatedSizeKiB) && key.SetDword("NoModify", 1) &&
                   key.SetDword("NoRepair", 1);
  return set ? 0 : -102;
}

std::uint32_t SizeInKiB(const std::vector<std::string>& paths) {
  std::uint64_t bytes = 0;
  for (const std::string& path : paths) {
    platform::FileInfo info;
    // Links, missing files and anything not a regular file add nothing to the sum.
    if (platform::FileInfoOfLink(path, &info) && info.regular && !info.link && info.size > 0)
      bytes += static_cast<std::uint64_t>(info.size);
  }
  // Rounds up: 1 byte gives 1 KiB, 1025 bytes give 2, and 0 stays 0. The result is then capped to
  // fit 32 bits.
  const std::uint64_t kib = (bytes + 1023) / 1024;
  return kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib);
}

int RegisterShellVerb(const std::string& verb, const std::string& caption,
                      const std::string& command, std::FILE* log) {
  platform::RegKey key;
  // The class "*" of all files exists on Windows from the start; here it is
  // made, like "shell" below it (neither is logged: they are not ours).
  platform::OpenPathCreate(RootKey::HKCR, "", "*", &key);
  platform::OpenPathCreate(RootKey::HKCR, "*", "shell", &key);
  // The two opens above go unchecked; this one decides. It also leaves the verb's key in the
  // shared variable, ready for the caption.
  int rc = platform::OpenPathCreate(RootKey::HKCR, "*\\shell", verb, &key);
  if (rc != 0) return rc;
  // The inner key is listed ahead of its parent, and both before the inner one is made.
  Log(log, InstallLog::kHKCR, "*\\shell\\" + verb + "\\command");
  Log(log, InstallLog::kHKCR, "*\\shell\\" + verb);
  // An empty name sets a key's default value: the caption here, the command line on the inner key
  // below.
  if (!key.SetString("", caption)) return -100;
  rc = platform::OpenPathCreate(RootKey::HKCR, "*\\shell\\" + verb, "command", &key);
  if (rc != 0) return rc;
  if (!key.SetString("", command)) return -101;
  return 0;
}

// Logs all the paths before writing any entry, so a partial failure is still fully listed. It
// succeeds only if as many entries were written as there are paths.
int CreateVerbEntries(const std::string& program, std::FILE* log) {
  const std::vector<std::string> paths = platform::VerbEntryPaths();
  for (const std::string& path : paths) Log(log, InstallLog::kFile, path);
  return platform::WriteVerbEntries(program).size() == paths.size() ? 0 : -1;
}

std::string UninstallCommand(const std::string& uninstallerPath, const std::string& logPath) {
  return "\"" + uninstallerPath + "\" " + logPath;
}

}  // namespace qlx::setup
