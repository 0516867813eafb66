/*
 * Takes the executable's folder; an unknown path stays empty, as FolderOfPath would make it the
 * root.
 */
#include "platform/program_folder.h"

#include "platform/paths.h"

namespace qlx::platform {

std::string ProgramFolder() {
  const std::string exe = ExecutablePath();
  return exe.empty() ? std::string() : FolderOfPath(exe);
}

}  // namespace qlx::platform
