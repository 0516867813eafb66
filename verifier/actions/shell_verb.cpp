#include "verifier/actions/shell_verb.h"

#include <cstdio>
#include <fstream>

#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/xdg.h"

namespace qlx {
namespace {

using platform::RootKey;

std::string ProgramOf(const std::string& homeDir) {
  return homeDir + "qlver" + std::string(platform::kExeSuffix);
}

// Written beside its final name and renamed into place, so that a file
// manager never reads half an entry.
bool WriteDesktopEntry(const std::string& homeDir) {
  const std::string path = VerifyDesktopEntryPath();
  if (platform::EnsureFolderPath(platform::FolderOfPath(path), false) == 0) return false;
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << VerifyDesktopEntryText(homeDir);
    out.flush();
    if (!out) {
      platform::DeleteFile(temp);
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    platform::DeleteFile(temp);
    return false;
  }
  return true;
}

}  // namespace

// The program is quoted when its folder holds a blank ("QLX Verifier"), so
// that the command line splits into the program and the file.
std::string ShellVerbCommand(const std::string& homeDir) {
  return platform::JoinCommandLine({ProgramOf(homeDir)}) + " \"%1\"";
}

bool VerifierShortcutOn() { return platform::KeyPathExists(RootKey::HKCR, kShellVerbKey) == 1; }

std::string VerifyDesktopEntryPath() {
  return platform::XdgDataHome() + "/applications/quillseal-verify-signature.desktop";
}

std::string VerifyDesktopEntryText(const std::string& homeDir) {
  // application/octet-stream is the parent type of every regular file, which
  // GNOME's file managers follow; all/allfiles is KDE's name for every file
  // (all/all would add folders, which the verb never covered).
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Verify Signature\n"
         "Comment=Check the digital signature of this file with the Quillseal Verifier\n"
         "Exec=" + platform::DesktopEntryString(platform::xdg::QuoteExec({ProgramOf(homeDir)})) + " %f\n"
         "MimeType=application/octet-stream;all/allfiles;\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

bool ToggleVerifierShortcut(const std::string& homeDir) {
  if (VerifierShortcutOn()) {
    // The command key first: a key with subkeys cannot be deleted. A verb
    // key without its command key is switched off all the same.
    platform::DeleteKeyPath(RootKey::HKCR, kShellVerbCommandKey);
    platform::DeleteKeyPath(RootKey::HKCR, kShellVerbKey);
    if (!VerifierShortcutOn()) platform::DeleteFile(VerifyDesktopEntryPath());
  } else {
    platform::RegisterShellVerb(kShellVerb, kShellVerbMenuText, ShellVerbCommand(homeDir));
    if (VerifierShortcutOn()) WriteDesktopEntry(homeDir);
  }
  return VerifierShortcutOn();
}

}  // namespace qlx
