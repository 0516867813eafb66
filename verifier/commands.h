// The commands of the verifier's window, declared once in one table: each
// command's id, menu place, texts, tool, enable rule and the report button
// that runs it. The frame builds its menus, toolbar and update handlers from
// it, a drawn button runs its command, and the report enables a button
// through the same flag. Toolkit-free, so that the report, the window and
// qlcheck read the same table.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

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

// Where a command's item sits in the menu bar; the items of a menu come in
// the order of kCommands.
enum class MenuPlace { None, File, View, TrustedList, Help };
inline constexpr const char* kMenuCaptions[] = {"&File", "&View", "&Trusted-List", "&Help"};
constexpr const char* MenuCaption(MenuPlace menu) { return kMenuCaptions[static_cast<int>(menu) - 1]; }

// When a command is enabled (greyed in the menu and the toolbar otherwise,
// and not run from its accelerator).
enum class EnableRule {
  Always,
  Flag,         // its CommandFlags flag
  RecentEntry,  // the recent-file entry it names exists
};
// What a menu item's check mark shows; None: the item has no check mark.
enum class CheckMark { None, ToolbarShown, StatusBarShown, VerifierShortcut };

inline constexpr int kNoTool = -1;

// A command, declared once: its id, menu place and texts, its place on the
// toolbar (which is also its picture's number), its enable rule, and the
// report button that runs it (kButtonCount: no button).
struct Command {
  int command;
  MenuPlace menu;
  bool separatorBefore;  // a separator line above its item
  const char* caption;   // menu text: "&" marks the access key, "\t" the accelerator
  const char* prompt;    // status bar
  const char* tooltip;   // toolbar; "" when the command has no tool
  int tool;              // 0 to 8, left to right; kNoTool
  EnableRule enable;
  bool CommandFlags::*flag;  // with EnableRule::Flag, else null
  CheckMark check;
  ButtonId button;
  const char* buttonName;  // as the code knows the button ("RecoverButton"); "" for none
};

// Every command of the window. The recent-file entries after the first have
// no fixed menu place: the list puts them after the first.
inline constexpr Command kCommands[] = {
    {kCmdCheckSignature, MenuPlace::File, false, "&Check Signature\tCtrl+C",
     "Check a file for data integrity and verify the digital signature attached.", "Check Signature (Ctrl+C)", 0,
     EnableRule::Flag, &CommandFlags::canCheck, CheckMark::None, CheckFileButton, "CheckFileButton"},
    {kCmdRecover, MenuPlace::File, false, "&Recover\tCtrl+R", "Recover the orignal file that was signed",
     "Recover the original file signed (Ctrl+R)", 1, EnableRule::Flag, &CommandFlags::canRecover, CheckMark::None,
     RecoverButton, "RecoverButton"},
    {kCmdOpenOrRun, MenuPlace::File, false, "&Open or Run\tCtrl+O",
     "Run the file if it is executable, otherwise open it with an application.", "Open or Run(Ctrl+O)", 2,
     EnableRule::Flag, &CommandFlags::canOpenOrRun, CheckMark::None, OpenOrRunButton, "OpenOrRunButton"},
    {kCmdUnzip, MenuPlace::File, false, "&Unzip\tCtrl+U", "Unzip the file it is a ZIP archive",
     "Unzip the file if it is a ZIP archive (Ctrl+U)", 3, EnableRule::Flag, &CommandFlags::canUnzip,
     CheckMark::None, UnzipButton, "UnzipButton"},
    {kCmdLookUp, MenuPlace::File, true, "&Look up Signatrue in ID Server\tCtrl+I",
     "Check if the signature is listed in the Signature ID Server", "Look up Signature in ID Server(Ctrl+I)", 5,
     EnableRule::Flag, &CommandFlags::canLookUp, CheckMark::None, LookUpButton, "LookUpButton"},
    {kCmdRecentFile1, MenuPlace::File, true, "Recent File", "Check this file", "", kNoTool, EnableRule::RecentEntry,
     nullptr, CheckMark::None, kButtonCount, ""},
    {kCmdRecentFile2, MenuPlace::None, false, "", "Open this document", "", kNoTool, EnableRule::RecentEntry,
     nullptr, CheckMark::None, kButtonCount, ""},
    {kCmdRecentFile3, MenuPlace::None, false, "", "Open this document", "", kNoTool, EnableRule::RecentEntry,
     nullptr, CheckMark::None, kButtonCount, ""},
    {kCmdAbort, MenuPlace::File, true, "Abort the Operation",
     "Abort a lengthy operation, when you are impatient to wait.", "Abort a length operation.", kNoTool,
     EnableRule::Flag, &CommandFlags::canAbort, CheckMark::None, AbortButton, "AbortButton"},
    {kCmdExit, MenuPlace::File, false, "E&xit", "Quit the application; prompts to save documents", "Exit", kNoTool,
     EnableRule::Always, nullptr, CheckMark::None, kButtonCount, ""},
    {kCmdViewCertificates, MenuPlace::View, false, "&View Notary Certificates\tCtrl+V",
     "View notary certificates certifying the signer's identity", "View Notary Certificates (Ctrl+V)", 4,
     EnableRule::Flag, &CommandFlags::canViewCertificates, CheckMark::None, ViewCertificatesButton,
     "ViewCertificatesButton"},
    {kCmdViewToolbar, MenuPlace::View, false, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar", kNoTool,
     EnableRule::Always, nullptr, CheckMark::ToolbarShown, kButtonCount, ""},
    {kCmdViewStatusBar, MenuPlace::View, false, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar",
     kNoTool, EnableRule::Always, nullptr, CheckMark::StatusBarShown, kButtonCount, ""},
    {kCmdShellVerb, MenuPlace::View, false, "Verifier Shortcut",
     "Enable/Disable right-mouse-clicking shortcut \"Verify Signature\"", "", kNoTool, EnableRule::Always, nullptr,
     CheckMark::VerifierShortcut, kButtonCount, ""},
    {kCmdAdd, MenuPlace::TrustedList, false, "&Add Signature to Trusted List", "Add Signature to the Trusted List",
     "Add Signature to the Trusted List", 6, EnableRule::Flag, &CommandFlags::canAdd, CheckMark::None,
     AddTrustedButton, "AddTrustedButton"},
    {kCmdDelete, MenuPlace::TrustedList, false, "&Delete Signature from Trusted List",
     "Delete Signature from the Trusted List", "Delete Signature from the Trusted List", 7, EnableRule::Flag,
     &CommandFlags::canDelete, CheckMark::None, DeleteTrustedButton, "DeleteTrustedButton"},
    {kCmdListAll, MenuPlace::TrustedList, false, "&List All Entries in Tusted List\tCtrl+L",
     "List All Trusted Signatures", "List All Entries in Trusted List (Ctrl+L)", 8, EnableRule::Flag,
     &CommandFlags::canList, CheckMark::None, kButtonCount, ""},
    {kCmdHelpTopics, MenuPlace::Help, false, "&Help Topics", "List Help topics", "Help Topics", kNoTool,
     EnableRule::Always, nullptr, CheckMark::None, kButtonCount, ""},
    {kCmdAbout, MenuPlace::Help, true, "&About Quillseal Verifier",
     "Display program information, version number and copyright", "About", kNoTool, EnableRule::Always, nullptr,
     CheckMark::None, kButtonCount, ""},
    // F1 and Shift+F1: keys only.
    {kCmdHelp, MenuPlace::None, false, "", "", "", kNoTool, EnableRule::Always, nullptr, CheckMark::None,
     kButtonCount, ""},
    {kCmdContextHelp, MenuPlace::None, false, "", "", "", kNoTool, EnableRule::Always, nullptr, CheckMark::None,
     kButtonCount, ""},
};

// The items of a menu, top down: command ids, 0 for a separator.
std::vector<int> MenuItemsOf(MenuPlace menu);

inline constexpr int kToolCount = 9;

// The toolbar's commands, left to right (from kCommands).
inline constexpr auto kToolbarCommands = [] {
  std::array<int, kToolCount> tools{};
  for (const Command& c : kCommands) {
    if (c.tool != kNoTool) tools[static_cast<std::size_t>(c.tool)] = c.command;
  }
  return tools;
}();

// What decides a command's state besides the report's flags.
struct CommandContext {
  CommandFlags flags;
  int recentEntries = 0;
  bool toolbarShown = false;
  bool statusBarShown = false;
  bool verifierShortcutOn = false;
};
struct CommandState {
  bool enabled = false;
  bool checked = false;  // meaningful for a command with a check mark
};
CommandState StateOfCommand(const Command& command, const CommandContext& context);

// The command of an id or of a button; null when there is none.
const Command* FindCommand(int command);
const Command* FindCommandOfButton(ButtonId id);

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
