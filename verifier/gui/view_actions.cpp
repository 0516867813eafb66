/*
 * One function-local table, built on first use, so start-up order cannot matter.
 */
#include "verifier/gui/view_actions.h"

namespace qlx {

ViewActions& InstalledViewActions() {
  static ViewActions actions;
  return actions;
}

}  // namespace qlx
