#include "signing/original_name.h"

#include <string>

#include "platform/file_io.h"

namespace qlx {
namespace {

std::string_view LastComponent(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// No control byte, and a name the system makes as it is: on Windows a
// stream ("notes.txt:x"), a drive ("C:x"), a device ("NUL.txt") or a name
// the file dialog takes for a filter ("*.txt") would put the data elsewhere.
bool Usable(std::string_view name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return platform::PlainFileName(std::string(name));
}

}  // namespace

std::string SafeOriginalName(std::string_view recordedName, std::string_view checkedPath) {
  if (const std::string_view name = LastComponent(recordedName); Usable(name)) return std::string(name);
  std::string_view own = LastComponent(checkedPath);
  // A leading dot names a hidden file; it does not start an extension.
  if (const std::size_t dot = own.rfind('.'); dot != std::string_view::npos && dot > 0) own = own.substr(0, dot);
  if (Usable(own)) return std::string(own);
  return "original";
}

}  // namespace qlx
