/*
 * Answers questions about the constant table kCommands: which command belongs to an id, a button
 * or a menu, and whether it is enabled or checked. Lookups scan the table in order, and the button
 * helpers share FindCommandOfButton. Flags and window state come from the caller, so nothing is
 * kept between calls. A compile-time check holds the table to the rules the lookups rely on.
 */
#include "verifier/commands.h"

namespace qlx {

// Every button has one command, every command with a flag is enabled by it,
// and the nine tools are nine commands (checked at compile time).
static_assert([] {
  for (int b = 0; b < kButtonCount; ++b) {
    int found = 0;
    for (const Command& c : kCommands) found += c.button == b;
    if (found != 1) return false;
  }
  for (const Command& c : kCommands) {
    if ((c.enable == EnableRule::Flag) != (c.flag != nullptr)) return false;
    // A button's command must have a flag, so FlagOf never applies a null member pointer.
    if (c.button != kButtonCount && c.enable != EnableRule::Flag) return false;
  }
  for (int t = 0; t < kToolCount; ++t) {
    int found = 0;
    for (const Command& c : kCommands) found += c.tool == t;
    if (found != 1) return false;
  }
  return true;
}());

const Command* FindCommand(int command) {
  for (const Command& c : kCommands) {
    if (c.command == command) return &c;
  }
  return nullptr;
}

const Command* FindCommandOfButton(ButtonId id) {
  // kButtonCount marks commands without a button; searching for it would return the first of
  // those, kCmdRecentFile1.
  if (id == kButtonCount) return nullptr;
  for (const Command& c : kCommands) {
    if (c.button == id) return &c;
  }
  return nullptr;
}

std::vector<int> MenuItemsOf(MenuPlace menu) {
  std::vector<int> items;
  for (const Command& c : kCommands) {
    if (c.menu != menu) continue;
    // The Help menu, for example, becomes 57667, 0, 57664.
    if (c.separatorBefore) items.push_back(0);
    items.push_back(c.command);
  }
  return items;
}

int CommandOfButton(ButtonId id) {
  const Command* c = FindCommandOfButton(id);
  return c ? c->command : 0;
}

const char* ButtonName(ButtonId id) {
  const Command* c = FindCommandOfButton(id);
  return c ? c->buttonName : "";
}

bool& FlagOf(CommandFlags& flags, ButtonId id) {
  const Command* c = FindCommandOfButton(id);
  return flags.*(c ? c->flag : &CommandFlags::canRecover);
}

bool FlagOf(const CommandFlags& flags, ButtonId id) { return FlagOf(const_cast<CommandFlags&>(flags), id); }

// False also for commands that are always enabled, such as kCmdExit; StateOfCommand covers those.
bool CommandEnabled(const CommandFlags& flags, int command) {
  const Command* c = FindCommand(command);
  return c && c->flag && flags.*(c->flag);
}

CommandState StateOfCommand(const Command& command, const CommandContext& context) {
  CommandState state;
  switch (command.enable) {
    case EnableRule::Always: state.enabled = true; break;
    case EnableRule::Flag: state.enabled = context.flags.*(command.flag); break;
    // The entries' ids are consecutive: with two recent files, kCmdRecentFile3 gives 2 < 2 and is
    // disabled.
    case EnableRule::RecentEntry:
      // The placeholder of an empty list is greyed.
      state.enabled = command.command - kCmdRecentFile1 < context.recentEntries;
      break;
  }
  switch (command.check) {
    case CheckMark::None: break;
    case CheckMark::ToolbarShown: state.checked = context.toolbarShown; break;
    case CheckMark::StatusBarShown: state.checked = context.statusBarShown; break;
    case CheckMark::VerifierShortcut: state.checked = context.verifierShortcutOn; break;
  }
  return state;
}

}  // namespace qlx
