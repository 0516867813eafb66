// Where HKCR has no command on POSIX: the freedesktop default application,
// $BROWSER for web pages, xdg-open.
#include <cstdlib>

#include "platform/associations.h"
#include "platform/process.h"
#include "platform/xdg.h"

namespace qlx::platform {
namespace {

// Goes from name to MIME type, to desktop entry, to its Exec line, to a template. A step that
// finds nothing ends in an empty template, which sends the callers on to their next source.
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
  // Without a ":" find gives npos and the whole value is kept; "firefox:chromium" gives "firefox".
  first = first.substr(0, first.find(':'));
  CommandTemplate tmpl = CommandTemplate::FromArguments(SplitCommandLine(first), [](char c) {
    return c == 's' ? CommandTemplate::Code::Place : c == '%' ? CommandTemplate::Code::Percent
                                                              : CommandTemplate::Code::Text;
  });
  // An empty first argument names no program, so it counts as no browser and the freedesktop
  // default gets its turn. The empty() test must come first, as items()[0] needs an item.
  if (tmpl.empty() || tmpl.items()[0] == CommandTemplate::Item{""}) return {};
  return tmpl;
}

}  // namespace

namespace detail {

CommandTemplate SystemOpenTemplate(const std::string& fileName) {
  CommandTemplate tmpl = FreedesktopTemplate(fileName);
  return tmpl.empty() ? XdgOpenTemplate() : tmpl;
}

CommandTemplate SystemTypeOpenTemplate(const std::string& typeKey) {
  CommandTemplate tmpl;
  if (IsHtmlType(typeKey)) tmpl = BrowserTemplate();
  // The MIME lookup takes a file name, not a type: ".html" becomes "x.html", which a glob such as
  // "*.html" matches.
  if (tmpl.empty()) tmpl = FreedesktopTemplate("x" + typeKey);
  return tmpl;
}

}  // namespace detail

CommandTemplate XdgOpenTemplate() {
  if (!xdg::FindOnPath("xdg-open")) return {};
  // Two empty pieces of text with the path's place between them: an argument that is the path
  // alone.
  return CommandTemplate({{"xdg-open"}, {"", ""}});
}

CommandTemplate SchemeHandlerTemplate(const std::string& scheme) {
  const auto app = xdg::DefaultApplication("x-scheme-handler/" + scheme);
  if (!app) return {};
  const auto exec = xdg::DesktopEntryExec(*app);
  if (!exec) return {};
  const auto tmpl = xdg::ExecToCommandTemplate(*exec);
  return tmpl ? *tmpl : CommandTemplate();
}

}  // namespace qlx::platform
