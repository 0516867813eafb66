#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <string>

#include "platform/program_folder.h"

namespace qlx::platform {

// The module's own file, as Windows loaded it (links and short names as
// they were given to the loader).
std::string ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return win32::Narrow(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace qlx::platform
