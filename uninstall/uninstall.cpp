#include "uninstall/uninstall.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

#include "installlog/install_log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/verb_entries.h"

namespace qlx {
namespace {

using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;

const char kCannotRemoveTail[] =
    "\nThe program cannot be removed by this uninstallation\n"
    "program. You should remove the program manually.";

// The setup program names the log "deinst.lst"; started without a path the
// uninstaller looks for "Deinst.lst". Names differing only in letter case are
// one file where the log was first used, so a log of that name in other case
// is taken when the exact name is missing.
std::string DefaultLogPath() {
  const std::string wanted = kDefaultUninstallLog;
  if (platform::FileExists(wanted)) return wanted;
  if (auto entries = platform::ListFolder(platform::CurrentFolder())) {
    for (const auto& e : *entries) {
      if ((e.attributes & platform::kAttrDirectory) == 0 &&
          strcasecmp(e.name.c_str(), wanted.c_str()) == 0) {
        return e.name;
      }
    }
  }
  return wanted;
}

// Opens the log for reading; a folder is no log (it would open for reading
// here and then fail on the first read). In binary mode: its lines end in
// CR LF on every system, which the reader takes as one line end, and a
// Ctrl+Z byte in it does not end it early as Windows' text mode would.
std::FILE* OpenLog(const std::string& path) {
  if (path.empty() || platform::FolderExists(path)) return nullptr;
  return platform::OpenStream(path, "rb");
}

std::string FirstQuestion(const std::string& name) {
  return "This uninstallation program will remove the program:\n\"" + name +
         "\"\nAfter removing this program, you will not be able to use it any more.\n\n"
         "ARE YOU SURE YOU WANT TO REMOVE THIS PROGRAM?\n";
}

std::string SecondQuestion(const std::string& name) {
  std::string text =
      "The uninstallation program has removed the program files and general registry "
      "entries of the application program:\n\"";
  text += name;
  text +=
      "\"\nHowever, the user preference settings are not removed yet.\n\n"
      "Do you want to remove the user preference settings?\n\n"
      "Note: If you answer \"Yes\" here, all your preference settings for this program "
      "will be removed. If you answer \"No\", these settings will be retained "
      "and they will become the default settings when you later re-install this program or install an updated version.\n\n"
      "In any case, the files created by the user after the installation, such as signature files, "
      "notary certificates and the Trusted List, will not be removed. In addition, the main program directory "
      "and some subdirectories that may contain user files are not removed either. You may manually remove these files and directories if you are sure you will not need them later.";
  return text;
}

// Whether the log lists the key of the verifier's verb.
bool ListsVerbKey(std::FILE* log) {
  const std::string wanted = std::string(InstallLog::kHKCR) + platform::kVerifyVerbKey;
  std::rewind(log);
  char line[InstallLog::kLineBufferSize];
  while (ReadLogLine(line, InstallLog::kLineReadSize, log)) {
    if (wanted == line) return true;
  }
  return false;
}

}  // namespace

std::string UninstallCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

int RunUninstaller(const std::string& commandLine, std::chrono::milliseconds settle) {
  const std::string logPath = commandLine.empty() ? DefaultLogPath() : commandLine;
  std::FILE* log = OpenLog(logPath);
  if (!log) {
    platform::MessageBox("Cannot open Uninstallation Script File:\n" + logPath + kCannotRemoveTail,
                         "Cannot Open Uninstallation Script File", MbButtons::Ok, MbIcon::Error);
    return 0;
  }

  char line[InstallLog::kLineBufferSize];
  if (!ReadLogLine(line, InstallLog::kLineReadSize, log) ||
      std::strncmp(line, InstallLog::kName, InstallLog::kTagLength) != 0) {
    platform::MessageBox("Error readingg Uninstallation Script File:\n" + logPath + kCannotRemoveTail,
                         "Error reading Uninstallation Script File", MbButtons::Ok, MbIcon::Error);
    std::fclose(log);
    return 0;
  }
  const std::string name = line + InstallLog::kTagLength;

  // Nothing is removed unless the user says Yes; No is the default.
  if (platform::MessageBox(FirstQuestion(name), "Uninstalling " + name, MbButtons::YesNo,
                           MbIcon::Error, 2) != MbAnswer::Yes) {
    std::fclose(log);
    return 0;
  }
  RemoveInstalledItems(log, InstallLog::kGeneralGroup);
  // The file managers' entries go with the verb's keys, also those the
  // verifier's own switch made after the installation, which the log cannot
  // list.
  if (ListsVerbKey(log) && platform::KeyPathExists(platform::RootKey::HKCR, platform::kVerifyVerbKey) != 1) {
    platform::RemoveVerbEntries();
  }

  if (platform::MessageBox(SecondQuestion(name), "Removing User Preference Settings?",
                           MbButtons::YesNo, MbIcon::Question, 2) == MbAnswer::Yes) {
    RemoveInstalledItems(log, InstallLog::kUserGroup);
  }
  std::fclose(log);
  std::this_thread::sleep_for(settle);
  platform::DeleteFile(logPath);
  return 0;
}

}  // namespace qlx
