// Recover and Open or Run: saving the original file that a check took out of
// the signed file, with its recorded times and attributes, and starting the
// checked or recovered file with its application.
//
// The window supplies the "Save As" dialog (with the "Automatically Open or
// Run the File Recovered" check box and a Help button) behind RecoverDialog;
// everything else, every message included, happens here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "signing/signed_file.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"

namespace qlx {

// Help contexts of the save dialog: its Help button and F1 on any control but
// the check box, and F1 on the check box.
inline constexpr unsigned kRecoverDialogHelpContext = 0x20066;
inline constexpr unsigned kRecoverCheckBoxHelpContext = 0x20101;

// What the save dialog shows. The dialog is a "Save As" dialog that hides
// the read-only box and asks before it overwrites an existing file.
struct RecoverDialogRequest {
  std::string title = "Save the Recovered File As...";
  std::string filterText;        // the one filter's display text: "(*.txt)"
  std::string filterPattern;     // its pattern: "*.txt"
  std::string defaultExtension;  // ".txt"; "." for a name without a dot
  std::string initialFolder;     // DefOutputDir, also made the current folder
  std::string initialName;       // the original file's name
  std::string checkBoxText = "Automatically Open or Run the File Recovered";
  bool recoverAndRun = false;    // the check box's state when the dialog opens
  unsigned helpContext = kRecoverDialogHelpContext;
  unsigned checkBoxHelpContext = kRecoverCheckBoxHelpContext;
};

// What the user confirmed.
struct RecoverDialogAnswer {
  std::string path;            // the chosen file, full path
  bool recoverAndRun = false;  // the check box's state when OK was pressed
};

// Runs the dialog modally; nullopt when the user cancelled.
using RecoverDialog = std::function<std::optional<RecoverDialogAnswer>(const RecoverDialogRequest&)>;

// The original name from its last "." to its end; "." when it has none.
std::string RecoveredExtension(const std::string& originalName);
// The dialog's request for a record of the file checked at `checkedPath` and
// the current settings. Its name and extension come from SafeOriginalName
// (signing/original_name.h): the recorded name's last component, or the
// checked file's name less its extension.
RecoverDialogRequest MakeRecoverDialogRequest(const SignatureRecord& record, const std::string& checkedPath,
                                              const AppSettings& settings);

enum class RecoverResult {
  NotEnabled,    // canRecover is clear: nothing happened
  Cancelled,     // the dialog was cancelled: nothing changed
  FolderFailed,  // the chosen folder could not be made (its message was shown)
  CopyFailed,    // "Error saving the recovered original file as:" was shown
  Recovered,     // the file was written (warnings may have been shown)
};

struct RecoverOutcome {
  RecoverResult result = RecoverResult::NotEnabled;
  std::string target;   // the file written, once a path was chosen
  std::vector<std::string> command;  // what was started when the box was ticked (empty when nothing)
  bool started = false;
};

// The Recover command. Reads canRecover, originalTemp and record from the
// session; updates settings.recoverChkRun and settings.defOutputDir when the
// dialog is confirmed; sets the times before the attributes; shows every
// message through platform::MessageBox; starts the recovered file when the
// box was ticked (a name ending in ".exe" directly, anything else through
// its association).
RecoverOutcome RecoverOriginalFile(const CheckSession& session, AppSettings& settings, const RecoverDialog& dialog);

enum class OpenOrRunResult {
  NotEnabled,  // canOpenOrRun is clear
  NoCommand,   // "Error finding application or command to open file:" was shown
  Started,
  StartFailed,  // the process did not start (not reported to the user)
};

struct OpenOrRunOutcome {
  OpenOrRunResult result = OpenOrRunResult::NotEnabled;
  std::vector<std::string> command;
};

// The program and arguments Open or Run starts for the checked file: the file
// itself when its name ends in ".exe" (with "-q" for a self-extracting
// archive), otherwise its association; empty when there is none.
std::vector<std::string> OpenOrRunCommand(const std::string& currentFile, std::uint32_t typeFlags);

// The Open or Run command on the session's currentFile, in the file's folder.
OpenOrRunOutcome OpenOrRunFile(const CheckSession& session);

}  // namespace qlx
