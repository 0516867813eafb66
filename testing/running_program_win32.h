// Test-only, Windows: a program that runs until the test lets it go, as a
// program started from an installation would. It reads standard input from
// a pipe this process holds open (qlx_wait_for_input waits for its end).
#pragma once

#include <string>

#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

namespace qlx::testing {

class RunningProgram {
 public:
  explicit RunningProgram(const std::string& path);
  // Ends the program (if it still runs) and waits for it.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return pi_.hProcess != nullptr; }
  // Still running after a while: it has its file open as its image.
  bool Running() const;

 private:
  HANDLE write_ = nullptr;
  PROCESS_INFORMATION pi_{};
};

}  // namespace qlx::testing
