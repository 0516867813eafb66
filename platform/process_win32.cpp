// Starting a program on Windows: CreateProcessW with the command line as it
// is, so that the child's own runtime splits it by the rules it knows.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <cerrno>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/utf16_win32.h"

namespace qlx::platform {
namespace {

bool Start(const std::string& commandLine) {
  if (commandLine.empty()) {
    errno = EINVAL;
    return false;
  }
  std::wstring line = win32::Widen(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // A new process group: Ctrl+C at this program's console does not end what
  // the user opened through it. The handles are closed at once, so the child
  // is never waited for and leaves nothing behind.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                      nullptr, nullptr, &si, &pi)) {
    const DWORD err = GetLastError();
    errno = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ENOENT
            : err == ERROR_ACCESS_DENIED                               ? EACCES
                                                                       : EINVAL;
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

bool StartProcess(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) {
    errno = EINVAL;
    return false;
  }
  return Start(JoinCommandLine(args));
}

bool StartCommand(const std::string& commandLine, const std::string& folder) {
  // As the system always did: a folder that cannot be entered does not stop the start.
  SetCurrentFolder(folder);
  return Start(commandLine);
}

bool StartCommand(const std::vector<std::string>& args, const std::string& folder) {
  SetCurrentFolder(folder);
  return StartProcess(args);
}

}  // namespace qlx::platform
