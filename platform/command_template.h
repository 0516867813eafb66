// A command line taken apart before anything from outside goes into it.
//
// A template from the registry ("viewer \"%1\""), a desktop entry's Exec line
// or $BROWSER is split into its program and arguments first; only then is the
// file's path or the web address put into the places marked for it. So a
// path that holds quotes, blanks, "%" or a leading "-" is always exactly one
// argument (or part of one, as in "--file=%1"), never several.
#pragma once

#include <string>
#include <vector>

namespace qlx::platform {

class CommandTemplate {
 public:
  // One program or argument item: literal pieces, the subject going between
  // two neighbours (a single piece is a literal item without a place).
  using Item = std::vector<std::string>;

  CommandTemplate() = default;
  explicit CommandTemplate(std::vector<Item> items) : items_(std::move(items)) {}

  // A command line as the registry keeps it, split by the Windows rules
  // (SplitCommandLine); in each item "%1", "%L", "%l" and "%*" mark a place
  // for the subject.
  static CommandTemplate FromCommandLine(const std::string& line);

  // What a "%" followed by a character means in a template's arguments.
  enum class Code {
    Text,     // the "%" is text (the next character is read on its own)
    Place,    // both mark a place for the subject
    Percent,  // both stand for one "%"
    Drop,     // both are dropped; an argument of nothing else goes
  };
  // Arguments already split, their places marked by the rule `codeOf`.
  static CommandTemplate FromArguments(const std::vector<std::string>& args, Code (*codeOf)(char));

  bool empty() const { return items_.empty(); }
  const std::vector<Item>& items() const { return items_; }
  // True when some item has a place for the subject.
  bool TakesSubject() const;

  // The program and its arguments with `subject` in every place, left to
  // right (the subject is not scanned again); a template without a place
  // gets `subject` as one more argument. Empty for an empty template.
  std::vector<std::string> Expand(const std::string& subject) const;

  // Replaces `what` by `with` in the literal text only (never in the subject).
  void ReplaceLiteral(const std::string& what, const std::string& with);

  // For reading in tests and messages: the items, each place shown as "%1".
  std::vector<std::string> Shown() const { return Expand("%1"); }

 private:
  std::vector<Item> items_;
};

}  // namespace qlx::platform
