/*
 * Keeps each argument as a list of literal pieces, where every gap between two neighbours is a
 * place for the subject. FromCommandLine passes its split line and a marking rule to
 * FromArguments, which builds the lists. Expand joins the pieces with the subject in the gaps,
 * while ReplaceLiteral edits the stored pieces, so it affects only expansions made after it.
 */
#include "platform/command_template.h"

#include "platform/process.h"

namespace qlx::platform {

CommandTemplate CommandTemplate::FromArguments(const std::vector<std::string>& args, Code (*codeOf)(char)) {
  std::vector<Item> items;
  for (const std::string& arg : args) {
    // One empty piece to start with, so back() is valid and n places give n + 1 pieces:
    // "--file=%1" becomes "--file=" and "".
    Item item(1);
    // False for an empty argument, which is therefore kept as an empty item.
    bool onlyDropped = !arg.empty();
    for (std::size_t i = 0; i < arg.size(); ++i) {
      const Code code = arg[i] == '%' && i + 1 < arg.size() ? codeOf(arg[i + 1]) : Code::Text;
      if (code == Code::Text) {
        item.back() += arg[i];
      } else if (code == Code::Place) {
        item.emplace_back();
      } else if (code == Code::Percent) {
        item.back() += '%';
      }
      // After Text the next character is read afresh: by FromCommandLine's rule "%%1" is a literal
      // "%" and then a place.
      if (code != Code::Text) ++i;
      onlyDropped = onlyDropped && code == Code::Drop;
    }
    if (!onlyDropped) items.push_back(std::move(item));
  }
  return CommandTemplate(std::move(items));
}

CommandTemplate CommandTemplate::FromCommandLine(const std::string& line) {
  return FromArguments(SplitCommandLine(line), [](char c) {
    return c == '1' || c == 'L' || c == 'l' || c == '*' ? Code::Place : Code::Text;
  });
}

bool CommandTemplate::TakesSubject() const {
  for (const Item& item : items_)
    if (item.size() > 1) return true;
  return false;
}

std::vector<std::string> CommandTemplate::Expand(const std::string& subject) const {
  std::vector<std::string> args;
  if (items_.empty()) return args;
  for (const Item& item : items_) {
    std::string arg;
    for (std::size_t k = 0; k < item.size(); ++k) {
      if (k > 0) arg += subject;
      arg += item[k];
    }
    args.push_back(std::move(arg));
  }
  if (!TakesSubject()) args.push_back(subject);
  return args;
}

void CommandTemplate::ReplaceLiteral(const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (Item& item : items_) {
    for (std::string& piece : item) {
      std::size_t pos = 0;
      while ((pos = piece.find(what, pos)) != std::string::npos) {
        piece.replace(pos, what.size(), with);
        // Goes past the inserted text, so the loop ends even when `with` contains `what`.
        pos += with.size();
      }
    }
  }
}

}  // namespace qlx::platform
