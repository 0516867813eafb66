// Which follow-up actions qlver runs: each library that does one fills its
// member of the table here (and is linked to qlver in this folder's
// CMakeLists.txt). Commands whose member stays empty do nothing.
#include "verifier/gui/view_actions.h"

#include "verifier/gui/actions/action_commands.h"
#include "verifier/gui/dialogs/dialog_commands.h"

namespace qlx {

void InstallViewActions() {
  [[maybe_unused]] ViewActions& actions = InstalledViewActions();
  InstallActionCommands(actions);
  InstallDialogCommands(actions);
}

}  // namespace qlx
