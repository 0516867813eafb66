// File-type associations: the registry's HKCR first, exactly as the Windows
// system read it, then the system's own answer (associations_posix.cpp,
// associations_win32.cpp).

#include "platform/associations.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace qlx::platform {
namespace {

// The default value of an HKCR key; "" when missing or not a string.
std::string ClassDefault(const std::string& path) {
  const auto v = Registry::GetString(RootKey::HKCR, path, "");
  return v ? *v : std::string();
}

// Steps 2 of both lookups: the type's class, then its open command.
std::string RegistryOpenTemplate(const std::string& typeKey) {
  if (typeKey.empty()) return "";
  const std::string cls = ClassDefault(typeKey);
  if (cls.empty()) return "";
  return ClassDefault(cls + "\\shell\\open\\command");
}

// From the registry: "%SystemRoot%" stands for the Windows folder. It is
// replaced in the template's own text, never in the path put into it.
CommandTemplate RegistryTemplate(const std::string& text) {
  CommandTemplate tmpl = CommandTemplate::FromCommandLine(text);
  std::string windows = WindowsFolder();
  if (windows.size() > 1 && windows.back() == kSep) windows.pop_back();
  tmpl.ReplaceLiteral("%SystemRoot%", windows);
  return tmpl;
}

}  // namespace

std::vector<std::string> FindOpenCommand(const std::string& path, std::string* extension) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? path : path.substr(dot);
  if (extension) *extension = ext;

  CommandTemplate tmpl = RegistryTemplate(RegistryOpenTemplate(ext));
  if (tmpl.empty()) tmpl = RegistryTemplate(ClassDefault("Unknown\\shell\\openas\\command"));
  if (tmpl.empty()) tmpl = detail::SystemOpenTemplate(path);
  return tmpl.Expand(path);
}

CommandTemplate FindTypeOpenCommand(const std::string& typeKey) {
  CommandTemplate tmpl = RegistryTemplate(RegistryOpenTemplate(typeKey));
  if (tmpl.empty() && !typeKey.empty()) tmpl = detail::SystemTypeOpenTemplate(typeKey);
  return tmpl;
}

}  // namespace qlx::platform
