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

std::string FreedesktopTemplate(const std::string& fileName) {
  const std::string mime = xdg::MimeTypeOfName(fileName);
  const auto app = xdg::DefaultApplication(mime);
  if (!app) return "";
  const auto exec = xdg::DesktopEntryExec(*app);
  if (!exec) return "";
  const auto tmpl = xdg::ExecToCommandTemplate(*exec);
  return tmpl ? *tmpl : std::string();
}

bool IsHtmlType(const std::string& typeKey) {
  std::string lower;
  for (char c : typeKey) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == ".html" || lower == ".htm";
}

// $BROWSER: the first of its ":"-separated commands, "%s" standing for the page.
std::string BrowserTemplate() {
  const char* env = std::getenv("BROWSER");
  if (!env || !*env) return "";
  std::string first = env;
  first = first.substr(0, first.find(':'));
  if (first.empty()) return "";
  if (first.find("%s") == std::string::npos) return detail::QuoteProgram(first) + " \"%1\"";
  std::string out;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] == '%' && i + 1 < first.size() && first[i + 1] == 's') {
      out += "%1";
      ++i;
    } else if (first[i] == '%' && i + 1 < first.size() && first[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += first[i];
    }
  }
  return out;
}

void ReplaceAll(std::string* text, const std::string& what, const std::string& with) {
  std::size_t pos = 0;
  while ((pos = text->find(what, pos)) != std::string::npos) {
    text->replace(pos, what.size(), with);
    pos += with.size();  // the inserted text is not scanned again
  }
}

void ExpandSystemRoot(std::string* text) {
  std::string windows = WindowsFolder();
  if (windows.size() > 1 && windows.back() == kSep) windows.pop_back();
  ReplaceAll(text, "%SystemRoot%", windows);
}

}  // namespace

std::string FindOpenCommand(const std::string& path, std::string* extension) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? path : path.substr(dot);
  if (extension) *extension = ext;

  std::string tmpl = RegistryOpenTemplate(ext);
  if (tmpl.empty()) tmpl = ClassDefault("Unknown\\shell\\openas\\command");
  if (tmpl.empty()) tmpl = FreedesktopTemplate(path);
  if (tmpl.empty() && xdg::FindOnPath("xdg-open")) tmpl = "xdg-open \"%1\"";
  if (tmpl.empty()) return "";

  std::string command;
  if (tmpl.find("%1") == std::string::npos) {
    command = tmpl + " " + path;
  } else {
    command = tmpl;
    ReplaceAll(&command, "%1", path);
  }
  ExpandSystemRoot(&command);
  return command;
}

std::string FindTypeOpenCommand(const std::string& typeKey) {
  std::string tmpl = RegistryOpenTemplate(typeKey);
  if (tmpl.empty() && IsHtmlType(typeKey)) tmpl = BrowserTemplate();
  if (tmpl.empty() && !typeKey.empty()) tmpl = FreedesktopTemplate("x" + typeKey);
  if (tmpl.empty()) return "";
  ExpandSystemRoot(&tmpl);
  return tmpl;
}

}  // namespace qlx::platform
