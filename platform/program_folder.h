// Where the running program lies, as the system knows it: never as the
// command line named it, since a link to the program, or a folder on PATH
// that is itself a link (/bin to usr/bin), names another folder.
//
// Every program finds its own installation from here (its shared files, the
// installed Trusted List, whether setup made it); nothing else should ask.
#pragma once

#include <string>

namespace qlx::platform {

// The running program's own file, every link resolved; "" when the system
// cannot tell.
std::string ExecutablePath();

// The folder of ExecutablePath(), ending in the separator; "" when unknown.
std::string ProgramFolder();

}  // namespace qlx::platform
