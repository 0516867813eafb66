#include "platform/verb_entries.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/xdg.h"

namespace qlx::platform {
namespace {

constexpr const char* kComment = "Check the digital signature of this file with the Quillseal Verifier";

// A word for the POSIX shell (and GLib's g_shell_parse_argv, which Nemo
// uses): in single quotes, each single quote written as '\''.
std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string DataHome() { return XdgDataHome() + "/"; }

std::string ApplicationEntryPath() { return DataHome() + "applications/quillseal-verify-signature.desktop"; }
std::string ServiceMenuPath() { return DataHome() + "kio/servicemenus/quillseal-verify-signature.desktop"; }
std::string NemoActionPath() { return DataHome() + "nemo/actions/quillseal-verify-signature.nemo_action"; }
// Nautilus shows a script under the name of its file.
std::string NautilusScriptPath() { return DataHome() + "nautilus/scripts/" + kVerifyVerbLabel; }

// "Open With" only: hidden from the menus, and no MimeType, so that it can
// never become the default application of a file type.
std::string ApplicationEntryText(const std::string& program) {
  return std::string("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.0\n"
                     "Name=") +
         kVerifyVerbLabel + "\nComment=" + kComment + "\nExec=" + DesktopEntryString(xdg::QuoteExec({program})) +
         " %f\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

// A KDE service menu: Dolphin's context menu for every file (all/allfiles is
// KDE's name for every file that is no folder); %f starts one verifier per
// chosen file. Type=Service is KDE's own type, which is no application.
std::string ServiceMenuText(const std::string& program) {
  return std::string("[Desktop Entry]\n"
                     "Type=Service\n"
                     "Name=") +
         kVerifyVerbLabel +
         "\n"
         "MimeType=all/allfiles;\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "Actions=verifySignature;\n"
         "\n"
         "[Desktop Action verifySignature]\n"
         "Name=" +
         kVerifyVerbLabel + "\nExec=" + DesktopEntryString(xdg::QuoteExec({program})) + " %f\n";
}

// Nemo puts the path, its double quotes escaped, between the quotes that
// Quote= names, and splits the line as the shell does (g_shell_parse_argv);
// the program is one shell word. The value is a key-file string, whose
// backslashes are escaped.
std::string NemoActionText(const std::string& program) {
  return std::string("[Nemo Action]\n"
                     "Name=") +
         kVerifyVerbLabel + "\nComment=" + kComment + "\nExec=" + DesktopEntryString(ShellWord(program)) +
         " %F\n"
         "Selection=s\n"
         "Extensions=nodirs;\n"
         "Quote=double\n";
}

// Nautilus runs a script in the shown folder with the chosen files as its
// arguments; each one gets a verifier of its own, with its absolute path.
std::string NautilusScriptText(const std::string& program) {
  return "#!/bin/sh\n"
         "# Quillseal Verifier: Verify Signature of each chosen file.\n"
         "for f in \"$@\"; do\n"
         "  case $f in\n"
         "    /*) ;;\n"
         "    *) f=$PWD/$f ;;\n"
         "  esac\n"
         "  " +
         ShellWord(program) +
         " \"$f\" &\n"
         "done\n"
         "wait\n";
}

bool WriteEntry(const VerbEntry& e) {
  if (EnsureFolderPath(FolderOfPath(e.path), false) == 0) return false;
  const std::string temp = e.path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << e.text;
    out.flush();
    if (!out) {
      DeleteFile(temp);
      return false;
    }
  }
  if (::chmod(temp.c_str(), e.mode) != 0 || std::rename(temp.c_str(), e.path.c_str()) != 0) {
    DeleteFile(temp);
    return false;
  }
  return true;
}

}  // namespace

std::vector<VerbEntry> VerbEntries(const std::string& program) {
  return {
      {ApplicationEntryPath(), ApplicationEntryText(program), 0644},
      // Dolphin runs a service menu of the user's own folders only when it
      // is executable.
      {ServiceMenuPath(), ServiceMenuText(program), 0755},
      {NemoActionPath(), NemoActionText(program), 0644},
      {NautilusScriptPath(), NautilusScriptText(program), 0755},
  };
}

std::vector<std::string> VerbEntryPaths() {
  return {ApplicationEntryPath(), ServiceMenuPath(), NemoActionPath(), NautilusScriptPath()};
}

std::vector<std::string> WriteVerbEntries(const std::string& program) {
  std::vector<std::string> written;
  for (const VerbEntry& e : VerbEntries(program)) {
    if (WriteEntry(e)) written.push_back(e.path);
  }
  return written;
}

bool RemoveVerbEntries() {
  bool none = true;
  for (const std::string& path : VerbEntryPaths()) {
    DeleteFile(path);
    if (FileExists(path)) none = false;
  }
  return none;
}

}  // namespace qlx::platform
