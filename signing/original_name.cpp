#include "signing/original_name.h"

namespace qlx {
namespace {

std::string_view LastComponent(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

bool Usable(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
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
