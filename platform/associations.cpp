// File-type associations: the registry's HKCR first, exactly as the Windows
// system read it, then the freedesktop default application.
#include <cstdlib>

#include "platform/associations.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/xdg.h"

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

CommandTemplate FreedesktopTemplate(const std::string& fileName) {
  const std::string mime = xdg::MimeTypeOfName(fileName);
  const auto app = xdg::DefaultApplication(mime);
  if (!app) return {};
  const auto exec = xdg::DesktopEntryExec(*app);
  if (!exec) return {};
  const auto tmpl = xdg::ExecToCommandTemplate(*exec);
  return tmpl ? *tmpl : CommandTemplate();
}

bool IsHtmlType(const std::string& typeKey) {
  std::string lower;
  for (char c : typeKey) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == ".html" || lower == ".htm";
}

// $BROWSER: the first of its ":"-separated commands, split into arguments
// before "%s" marks the page's place in them ("%%" is one "%").
CommandTemplate BrowserTemplate() {
  const char* env = std::getenv("BROWSER");
  if (!env || !*env) return {};
  std::string first = env;
  first = first.substr(0, first.find(':'));
  CommandTemplate tmpl = CommandTemplate::FromArguments(SplitCommandLine(first), [](char c) {
    return c == 's' ? CommandTemplate::Code::Place : c == '%' ? CommandTemplate::Code::Percent
                                                              : CommandTemplate::Code::Text;
  });
  if (tmpl.empty() || tmpl.items()[0] == CommandTemplate::Item{""}) return {};
  return tmpl;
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
  if (tmpl.empty()) tmpl = FreedesktopTemplate(path);
  if (tmpl.empty()) tmpl = XdgOpenTemplate();
  return tmpl.Expand(path);
}

CommandTemplate FindTypeOpenCommand(const std::string& typeKey) {
  CommandTemplate tmpl = RegistryTemplate(RegistryOpenTemplate(typeKey));
  if (tmpl.empty() && IsHtmlType(typeKey)) tmpl = BrowserTemplate();
  if (tmpl.empty() && !typeKey.empty()) tmpl = FreedesktopTemplate("x" + typeKey);
  return tmpl;
}

CommandTemplate XdgOpenTemplate() {
  if (!xdg::FindOnPath("xdg-open")) return {};
  return CommandTemplate({{"xdg-open"}, {"", ""}});
}

}  // namespace qlx::platform
