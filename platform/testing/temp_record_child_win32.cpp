// Test helper: a run that keeps a record of its temporary files.
//   temp_record_child FOLDER end    makes one temporary file in FOLDER, prints
//                                    its path and ends normally
//   temp_record_child FOLDER wait   the same, then waits to be killed
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/temp_files.h"

#include <shellapi.h>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return 64;
  using namespace qlx::platform;
  InstallTempFileCleanup();
  StartTempFileRecord();
  const std::string path = CreateTempFile(win32::Narrow(argv[1], wcslen(argv[1])), "prog");
  if (path.empty()) return 2;
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
  if (wcscmp(argv[2], L"wait") == 0) Sleep(INFINITE);
  return 0;
}
