#include "verifier/commands.h"

namespace qlx {

// Every button has a binding (checked at compile time below).
static_assert([] {
  for (int b = 0; b < kButtonCount; ++b) {
    int found = 0;
    for (const CommandBinding& c : kCommandBindings) found += c.button == b;
    if (found != 1) return false;
  }
  return true;
}());

const CommandBinding* BindingOfCommand(int command) {
  for (const CommandBinding& c : kCommandBindings) {
    if (c.command == command) return &c;
  }
  return nullptr;
}

const CommandBinding* BindingOfButton(ButtonId id) {
  for (const CommandBinding& c : kCommandBindings) {
    if (c.button == id && id != kButtonCount) return &c;
  }
  return nullptr;
}

int CommandOfButton(ButtonId id) {
  const CommandBinding* c = BindingOfButton(id);
  return c ? c->command : 0;
}

const char* ButtonName(ButtonId id) {
  const CommandBinding* c = BindingOfButton(id);
  return c ? c->buttonName : "";
}

bool& FlagOf(CommandFlags& flags, ButtonId id) {
  const CommandBinding* c = BindingOfButton(id);
  return flags.*(c ? c->flag : &CommandFlags::canRecover);
}

bool FlagOf(const CommandFlags& flags, ButtonId id) { return FlagOf(const_cast<CommandFlags&>(flags), id); }

bool CommandEnabled(const CommandFlags& flags, int command) {
  const CommandBinding* c = BindingOfCommand(command);
  return c && flags.*(c->flag);
}

}  // namespace qlx
