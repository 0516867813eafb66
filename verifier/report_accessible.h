// The report as assistive technology (a screen reader, a magnifier) reads
// it: a document whose text is the report as "Copy Report Text" gives it,
// with one push button per drawn action button, and the verdict that is
// spoken when a new report appears. Toolkit-free: the window's accessibility
// glue (ATK on GTK; MSAA through wxAccessible on Windows) only exposes what
// this describes and applies the edits between two descriptions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/check_session.h"
#include "verifier/report.h"
#include "verifier/report_text.h"

namespace qlx {

inline constexpr char kReportAccessibleName[] = "Verification report";

// What an object is to assistive technology; each toolkit's glue maps these
// to its own roles (ATK, MSAA).
enum class AccessibleRole {
  Document,      // the report
  PushButton,    // a drawn action button
  Notification,  // where a new verdict is told
};

// One drawn action button.
struct AccessibleButton {
  AccessibleRole role = AccessibleRole::PushButton;
  ButtonId id = kButtonCount;
  std::string name;         // the command it runs, as the menu names it
  std::string description;  // its caption, on one line
  int command = 0;          // what pressing it runs (verifier/commands.h)
  LogicalRect extent;       // caption and picture, in layout units (0.01 inch, y upward)
};

struct AccessibleReport {
  AccessibleRole role = AccessibleRole::Document;
  AccessibleRole verdictRole = AccessibleRole::Notification;  // the verdict's own child, after the buttons
  std::string name = kReportAccessibleName;
  std::string text;     // the report as the clipboard gets it (LF line ends)
  std::string verdict;  // the banner word or headline and the body's first sentence, on one line
  std::vector<AccessibleButton> buttons;  // in the order the report draws them
};

// The shown report. The buttons' extents are those of the last layout.
AccessibleReport DescribeReport(const CheckSession& session, const TrustNote& note = {});

// The verdict of a report: its banner word ("Attention!", "WARNING!") or
// headline, then the body's first sentence, white space folded to single
// blanks. A quoted path (`quotedPath`, the path as the body shows it) is
// never cut at a full stop inside it. "" for a report without text.
std::string VerdictOf(const ReportState& report, std::string_view shownPath = {});

// One change to the children of the report's accessible document: Remove
// and Add at `index` of the list as it is when the edit is applied; Update
// gives the child at `index` a new name, description or extent.
struct AccessibleEdit {
  enum Kind { Remove, Add, Update } kind = Update;
  std::size_t index = 0;
  ButtonId id = kButtonCount;
};
// The edits, in the order to apply them, that turn the children of
// `before` into those of `after`: a button that stays keeps its child.
std::vector<AccessibleEdit> EditsBetween(const AccessibleReport& before, const AccessibleReport& after);

// Character offsets in UTF-8 text, as assistive technology counts them
// (code points, not bytes).
std::size_t CharacterCount(std::string_view text);
// The byte where character `offset` begins; text.size() past the end.
std::size_t ByteOfCharacter(std::string_view text, std::size_t offset);
// Characters [start, end) of `text`, clamped; end < 0 means to the end.
std::string CharacterRange(std::string_view text, long start, long end);

// The stretch of text around character `offset`, in characters: [start, end).
struct TextSpan {
  std::size_t start = 0, end = 0;
};
enum class TextUnit { Character, Word, Sentence, Line, Paragraph };
// The unit that holds `offset`: a line with its line end, a word with the
// blanks after it, a sentence up to the next one, a paragraph up to a blank
// line. Past the end: an empty span at the end.
TextSpan UnitAt(std::string_view text, std::size_t offset, TextUnit unit);

}  // namespace qlx
