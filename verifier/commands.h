// The commands of the verifier's window and the one table that ties each to
// its report button and its command flag: the view enables a command by its
// flag, a drawn button runs its command, and the report enables a button
// through the same flag. Toolkit-free, so that the report, the window and
// qlcheck read the same table.
#pragma once

#include "verifier/report.h"

namespace qlx {

// Command ids, as the window framework numbers them.
enum CommandId : int {
  kCmdUnzip = 32771,
  kCmdViewCertificates = 32788,
  kCmdListAll = 32792,
  kCmdAdd = 32793,
  kCmdDelete = 32794,
  kCmdOpenOrRun = 32797,
  kCmdRecover = 32798,
  kCmdAbort = 32813,
  kCmdLookUp = 32816,
  kCmdShellVerb = 32818,
  kCmdCheckSignature = 57601,
  kCmdRecentFile1 = 57616,
  kCmdRecentFile2 = 57617,
  kCmdRecentFile3 = 57618,
  kCmdAbout = 57664,
  kCmdExit = 57665,
  kCmdHelpTopics = 57667,
  kCmdContextHelp = 57669,  // Shift+F1
  kCmdHelp = 57670,         // F1
  kCmdViewToolbar = 59392,
  kCmdViewStatusBar = 59393,
};

// The window toolkit numbers menu items and tools below 0x7FFF, apart from
// its own stock range (5000 to 5999); the commands are moved into its range
// by a fixed offset. Help contexts keep the command ids.
inline constexpr int kWindowIdOffset = 30000;
constexpr int WindowIdOf(int command) { return command - kWindowIdOffset; }
constexpr int CommandOfWindowId(int id) { return id + kWindowIdOffset; }

// A command with a flag that enables it, and the report button that runs it
// (kButtonCount: no button).
struct CommandBinding {
  int command;
  ButtonId button;
  bool CommandFlags::*flag;
  const char* buttonName;  // as the code knows the button ("RecoverButton")
};

inline constexpr CommandBinding kCommandBindings[] = {
    {kCmdViewCertificates, ViewCertificatesButton, &CommandFlags::canViewCertificates, "ViewCertificatesButton"},
    {kCmdLookUp, LookUpButton, &CommandFlags::canLookUp, "LookUpButton"},
    {kCmdAdd, AddTrustedButton, &CommandFlags::canAdd, "AddTrustedButton"},
    {kCmdDelete, DeleteTrustedButton, &CommandFlags::canDelete, "DeleteTrustedButton"},
    {kCmdAbort, AbortButton, &CommandFlags::canAbort, "AbortButton"},
    {kCmdCheckSignature, CheckFileButton, &CommandFlags::canCheck, "CheckFileButton"},
    {kCmdUnzip, UnzipButton, &CommandFlags::canUnzip, "UnzipButton"},
    {kCmdOpenOrRun, OpenOrRunButton, &CommandFlags::canOpenOrRun, "OpenOrRunButton"},
    {kCmdRecover, RecoverButton, &CommandFlags::canRecover, "RecoverButton"},
    {kCmdListAll, kButtonCount, &CommandFlags::canList, ""},
};

// The binding of a command or of a button; null when it has none.
const CommandBinding* BindingOfCommand(int command);
const CommandBinding* BindingOfButton(ButtonId id);

// The command a button runs; 0 for none.
int CommandOfButton(ButtonId id);
// The button's name as the code knows it ("RecoverButton"); "" for none.
const char* ButtonName(ButtonId id);
// The command flag that goes with each button.
bool& FlagOf(CommandFlags& flags, ButtonId id);
bool FlagOf(const CommandFlags& flags, ButtonId id);
// Whether `flags` enable `command`; false for a command without a flag.
bool CommandEnabled(const CommandFlags& flags, int command);

}  // namespace qlx
