// The report view's follow-up commands that act on the checked file and the
// desktop: Recover (with its save dialog), Open or Run, the ID-server lookup,
// the Verifier Shortcut with its check mark, and the auto-check folder's
// timer tick and message.
#pragma once

#include "verifier/gui/view_actions.h"

namespace qlx {

// Fills recover, openOrRun, lookUp, toggleShellVerb, shellVerbRegistered,
// autoCheckTick and autoCheckMessage; leaves the other members alone.
void InstallActionCommands(ViewActions& actions);

}  // namespace qlx
