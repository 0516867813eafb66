#include "uninstall/uninstall.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>
#include <vector>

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

const char kSettingsTitle[] = "Removing User Preference Settings?";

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

const char kUninstallHelp[] =
    "Usage: UninstallQLX [LOG]\n"
    "       UninstallQLX --unattended [--remove-settings] [LOG]\n"
    "Removes what the install log LOG lists (the whole command line is its path,\n"
    "in double quotes or not; \"Deinst.lst\" in the current folder without one),\n"
    "after asking whether to remove the program and then whether to remove your\n"
    "preference settings.\n"
    "\n"
    "  --unattended       no window: answers Yes to the removal and prints each\n"
    "                     question and its answer on standard error\n"
    "  --remove-settings  with --unattended: answers Yes to the settings question\n"
    "                     too (without it: No, the settings stay)\n"
    "  --help             this text\n"
    "\n"
    "Files you made, the Trusted List and the installation folder stay. The exit\n"
    "status is always 0.\n";

UninstallArguments ParseUninstallArguments(int argc, const char* const* argv) {
  return ParseUninstallCommandTail(UninstallCommandLine(argc, argv));
}

UninstallArguments ParseUninstallCommandTail(const std::string& tail) {
  UninstallArguments a;
  if (tail == "--help") {
    a.help = true;
    return a;
  }
  std::size_t at = 0;
  // Takes `word` when it stands at `at` as a word of its own, with the
  // blanks after it.
  const auto take = [&](const char* word) {
    const std::size_t n = std::strlen(word);
    if (tail.compare(at, n, word) != 0 || (at + n < tail.size() && tail[at + n] != ' ' && tail[at + n] != '\t'))
      return false;
    at += n;
    while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
    return true;
  };
  if (take("--unattended")) {
    a.unattended = true;
    a.removeSettings = take("--remove-settings");
  }
  a.logPath = tail.substr(at);
  if (a.logPath.size() >= 2 && a.logPath.front() == '"' && a.logPath.back() == '"' &&
      a.logPath.find('"', 1) == a.logPath.size() - 1)
    a.logPath = a.logPath.substr(1, a.logPath.size() - 2);
  return a;
}

platform::MessageBoxImpl UnattendedAnswers(bool removeSettings) {
  return [removeSettings](const platform::MessageBoxRequest& r) {
    const std::vector<MbAnswer> buttons = platform::ButtonsOf(r.buttons);
    MbAnswer answer = platform::DefaultAnswer(r);
    if (r.buttons == MbButtons::YesNo) {
      const bool settingsQuestion = r.title == kSettingsTitle;
      answer = !settingsQuestion || removeSettings ? MbAnswer::Yes : MbAnswer::No;
    }
    std::string names;
    for (MbAnswer b : buttons) names += std::string(names.empty() ? "" : "|") + platform::AnswerName(b);
    std::fprintf(stderr, "--- message box \"%s\" [%s]\n%s\n--- answered %s (unattended)\n", r.title.c_str(),
                 names.c_str(), r.text.c_str(), platform::AnswerName(answer));
    std::fflush(stderr);
    return answer;
  };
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

  if (platform::MessageBox(SecondQuestion(name), kSettingsTitle, MbButtons::YesNo, MbIcon::Question, 2) ==
      MbAnswer::Yes) {
    RemoveInstalledItems(log, InstallLog::kUserGroup);
  }
  std::fclose(log);
  std::this_thread::sleep_for(settle);
  platform::DeleteFile(logPath);
  return 0;
}

}  // namespace qlx
