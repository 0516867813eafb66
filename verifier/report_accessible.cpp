/*
 * Turns the current report into what a screen reader gets and works out how one such description
 * changes into the next. DescribeReport takes the text from ReportText, the verdict from VerdictOf
 * and one child for each active button, in drawing order. EditsBetween compares two descriptions
 * by button id and relies on that shared order for its indexes. The text functions below it count
 * code points: they call CharacterStarts anew each time and use its table to get back to bytes, so
 * no state is kept between calls.
 */
#include "verifier/report_accessible.h"

#include <algorithm>

#include "verifier/commands.h"

namespace qlx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends `piece` with its white space folded to single blanks.
void AppendFolded(std::string& out, std::string_view piece) {
  for (char c : piece) {
    if (IsBlank(c)) {
      // A blank is dropped at the start of `out` and after another blank, also across calls: "a"
      // followed by "\r\n b" gives "a b". One blank may be left at the end, which is why callers
      // pass the result through Trimmed.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t from = 0;
  while (from < s.size() && s[from] == ' ') ++from;
  return s.substr(from);
}

std::string FirstSentence(std::string_view body, std::string_view shownPath) {
  // The quotes are part of what is searched for, so the path is recognised only where the body
  // shows it in quotes.
  const std::string quoted = shownPath.empty() ? std::string() : "\"" + std::string(shownPath) + "\"";
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!quoted.empty() && body.compare(i, quoted.size(), quoted) == 0) {
      // A path may hold ". " or "!": it is read whole.
      AppendFolded(out, quoted);
      // The loop's own ++i makes the last step: a quoted path of 7 bytes found at 5 sets i to 11,
      // and reading goes on at 12.
      i += quoted.size() - 1;
      continue;
    }
    const char c = body[i];
    AppendFolded(out, std::string_view(&c, 1));
    // A mark closes the sentence only before white space or at the end of the body, so "a.txt"
    // does not. A body without such a mark is taken whole.
    if ((c == '.' || c == '!' || c == '?') && (i + 1 == body.size() || IsBlank(body[i + 1]))) break;
  }
  return Trimmed(out);
}

// UTF-8 continuation bytes have the form 10xxxxxx. Counting only the other bytes gives one per
// code point: E2 82 AC counts once.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The characters of `text` as their byte offsets, with text.size() last.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
  }
  // The extra entry gives the last character an end and makes size() - 1 the count. Empty text
  // yields {0}, so callers can index the table without a special case.
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string VerdictOf(const ReportState& report, std::string_view shownPath) {
  std::string lead;
  switch (report.kind) {
    case ReportKind::None: return "";
    case ReportKind::Attention: lead = "Attention!"; break;
    case ReportKind::Warning: lead = "WARNING!"; break;
    case ReportKind::Trusted: AppendFolded(lead, report.headline); break;
    case ReportKind::Plain: break;
  }
  const std::string sentence = FirstSentence(report.body, shownPath);
  return Trimmed(lead.empty() || sentence.empty() ? lead + sentence : lead + " " + sentence);
}

AccessibleReport DescribeReport(const CheckSession& session, const TrustNote& note) {
  AccessibleReport out;
  const ReportState& report = session.builder.report;
  if (report.kind == ReportKind::None) return out;
  out.text = ReportText(session, note);
  // The body holds the path in its shown form, so that form must be searched for. The raw name
  // would not match if the two differ.
  const std::string path = session.shownPath ? session.shownPath(session.currentFile) : session.currentFile;
  out.verdict = VerdictOf(report, path);
  for (ButtonId id : kButtonDrawOrder) {
    if (!ButtonActive(report, id)) continue;
    AccessibleButton b;
    b.id = id;
    b.name = ButtonCommandName(id);
    b.description = Trimmed([&] {
      std::string s;
      AppendFolded(s, report.buttons[id].caption);
      return s;
    }());
    b.command = CommandOfButton(id);
    b.extent = report.buttons[id].drawnRect;
    out.buttons.push_back(std::move(b));
  }
  return out;
}

std::vector<AccessibleEdit> EditsBetween(const AccessibleReport& before, const AccessibleReport& after) {
  std::vector<AccessibleEdit> edits;
  auto has = [](const std::vector<AccessibleButton>& list, ButtonId id) {
    return std::any_of(list.begin(), list.end(), [id](const AccessibleButton& b) { return b.id == id; });
  };
  // Removals from the end, so that the indexes before them stay as they are.
  for (std::size_t i = before.buttons.size(); i-- > 0;) {
    // For {LookUp, Add, CheckFile} turning into {CheckFile} this emits index 1, then 0; both are
    // right when applied in turn.
    if (!has(after.buttons, before.buttons[i].id)) edits.push_back({AccessibleEdit::Remove, i, before.buttons[i].id});
  }
  // Both lists follow the drawing order, so the kept children are already
  // in place: each new one goes in at its final index, from the front.
  for (std::size_t i = 0; i < after.buttons.size(); ++i) {
    const AccessibleButton& b = after.buttons[i];
    const auto old = std::find_if(before.buttons.begin(), before.buttons.end(),
                                  [&](const AccessibleButton& o) { return o.id == b.id; });
    if (old == before.buttons.end()) {
      edits.push_back({AccessibleEdit::Add, i, b.id});
    } else if (old->name != b.name || old->description != b.description || old->extent.left != b.extent.left ||
               old->extent.top != b.extent.top || old->extent.right != b.extent.right ||
               old->extent.bottom != b.extent.bottom) {
      edits.push_back({AccessibleEdit::Update, i, b.id});
    }
  }
  return edits;
}

std::size_t CharacterCount(std::string_view text) { return CharacterStarts(text).size() - 1; }

std::size_t ByteOfCharacter(std::string_view text, std::size_t offset) {
  const std::vector<std::size_t> starts = CharacterStarts(text);
  return starts[std::min(offset, starts.size() - 1)];
}

std::string CharacterRange(std::string_view text, long start, long end) {
  const std::vector<std::size_t> starts = CharacterStarts(text);
  const long count = static_cast<long>(starts.size()) - 1;
  // `end` is settled first, so that it is a valid upper bound for clamping `start`. A start beyond
  // the end gives "": (6, 2) becomes (2, 2).
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0L, end);
  return std::string(text.substr(starts[static_cast<std::size_t>(start)],
                                 starts[static_cast<std::size_t>(end)] - starts[static_cast<std::size_t>(start)]));
}

TextSpan UnitAt(std::string_view text, std::size_t offset, TextUnit unit) {
  const std::vector<std::size_t> starts = CharacterStarts(text);
  const std::size_t count = starts.size() - 1;
  // This also catches empty text; past it, at(offset) is a valid read.
  if (offset >= count) return {count, count};
  // The first byte of character i (all the boundaries below are ASCII).
  auto at = [&](std::size_t i) { return text[starts[i]]; };
  auto blank = [&](std::size_t i) { return IsBlank(at(i)); };
  std::size_t start = offset, end = offset + 1;
  switch (unit) {
    case TextUnit::Character: break;
    case TextUnit::Line:
      while (start > 0 && at(start - 1) != '\n') --start;
      // The search begins at `offset` itself, because a line end belongs to the line it closes.
      // Starting one later would pull in the next line.
      end = offset;
      while (end < count && at(end) != '\n') ++end;
      if (end < count) ++end;
      break;
    case TextUnit::Word:
      // A word and the blanks after it; on blanks, those blanks and the
      // word after them.
      while (start > 0 && !blank(start - 1) && !blank(start)) --start;
      // From a blank, the start goes back over the blanks and the word before them, so the blank
      // in "File is" selects "File ". Blanks at the very start of the text have no such word and
      // form a span alone.
      if (blank(start)) {
        while (start > 0 && blank(start - 1)) --start;
        while (start > 0 && !blank(start - 1)) --start;
      }
      end = start;
      while (end < count && !blank(end)) ++end;
      while (end < count && blank(end)) ++end;
      break;
    case TextUnit::Sentence: {
      auto endsSentence = [&](std::size_t i) {  // character i closes a sentence
        const char c = at(i);
        return (c == '.' || c == '!' || c == '?') && (i + 1 == count || blank(i + 1));
      };
      // Back to a character that follows the close of a sentence (blanks
      // between them belong to the sentence before).
      start = offset;
      while (start > 0) {
        // Only a non-blank character can begin a sentence. k goes back over the blanks before it
        // to find the character that must close the previous one.
        if (!blank(start)) {
          std::size_t k = start;
          while (k > 0 && blank(k - 1)) --k;
          if (k > 0 && endsSentence(k - 1)) break;
        }
        --start;
      }
      // The end is searched from the start of the sentence, not from `offset`, which may lie in
      // the blanks after the closing mark and would then run into the next sentence.
      end = start;
      while (end < count && !endsSentence(end)) ++end;
      if (end < count) ++end;
      while (end < count && blank(end)) ++end;
      break;
    }
    case TextUnit::Paragraph: {
      auto blankLineBefore = [&](std::size_t i) {  // characters i-2, i-1 are "\n\n"
        return i >= 2 && at(i - 1) == '\n' && at(i - 2) == '\n';
      };
      while (start > 0 && !blankLineBefore(start)) --start;
      // At the first character of a paragraph blankLineBefore already holds, so starting at
      // `offset` would give an empty span.
      end = offset + 1;
      while (end < count && !blankLineBefore(end)) ++end;
      while (end < count && at(end) == '\n') ++end;
      break;
    }
  }
  return {start, end};
}

}  // namespace qlx
