// Where HKCR has no command on Windows: the shell's own association
// (AssocQueryStringW), which also knows the user's choices and the classes
// of HKCU.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <shlwapi.h>

#include "platform/associations.h"

namespace qlx::platform {
namespace {

CommandTemplate AssociatedCommand(const std::string& typeKey) {
  if (typeKey.empty()) return {};
  const std::wstring type = win32::Widen(typeKey);
  DWORD n = 0;
  if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, type.c_str(), L"open", nullptr, &n) != S_FALSE ||
      n == 0)
    return {};
  std::wstring command(n, L'\0');
  if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, type.c_str(), L"open", command.data(), &n) != S_OK)
    return {};
  command.resize(wcslen(command.c_str()));
  return CommandTemplate::FromCommandLine(win32::Narrow(command));
}

}  // namespace

namespace detail {

CommandTemplate SystemOpenTemplate(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t sep = fileName.find_last_of("\\/");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  return AssociatedCommand(fileName.substr(dot));
}

CommandTemplate SystemTypeOpenTemplate(const std::string& typeKey) { return AssociatedCommand(typeKey); }

}  // namespace detail

// Windows opens files through the associations themselves.
CommandTemplate XdgOpenTemplate() { return {}; }

// A protocol is a class of HKCR ("https\\shell\\open\\command") as a file type is.
CommandTemplate SchemeHandlerTemplate(const std::string& scheme) { return AssociatedCommand(scheme); }

}  // namespace qlx::platform
