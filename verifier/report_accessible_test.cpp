/*
 * Checks the accessible description of reports, the edits between two descriptions and the code
 * point text functions. The description tests build real reports through ReportBuilder in a
 * CheckSession, with the Trusted List replaced by a fixed answer. The edit tests use hand-made
 * button lists and replay the edits on a plain list of ids, so they check the indexes as well as
 * the outcome. The text tests use short literals whose offsets can be counted by hand.
 */
#include "verifier/report_accessible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "verifier/commands.h"
#include "verifier/report_text.h"

namespace qlx {
namespace {

// A record with fixed values, so that the reports come out the same on each run. The signing time,
// May 17, 2001, lies inside the validity period.
SignatureRecord Record() {
  SignatureRecord r;
  // The unsigned product wraps around, which fills the words with differing values without a
  // literal table.
  for (int i = 0; i < kBigNumWords; ++i) r.modulus.w[i] = 0x9E3779B9u * (i + 1);
  r.modulus.w[31] |= 0x80000000u;
  r.validFrom = 946684800;  // Jan 01, 2000
  r.validTo = 2082672000;   // Dec 31, 2035
  r.signedOn = 990057600;
  r.serialNumber = 1001;
  r.resultFlags = kResultOriginalWritten;
  return r;
}

// A session that shows the report `show` builds for `path`.
CheckSession Showing(const std::string& path, bool listed, const std::function<void(ReportBuilder&)>& show) {
  CheckSession s;
  s.currentFile = path;
  s.record = Record();
  // The stub ignores key and period: `listed` alone decides whether the signature counts as
  // trusted.
  s.builder.isTrusted = [listed](const BigNum&, std::int32_t, std::int32_t) { return listed; };
  s.builder.fileKind = 0;
  // `show` runs last because the builder needs its file kind and trust test in place before it
  // makes a report.
  show(s.builder);
  return s;
}

// Reduces the buttons to their ids, so that one vector comparison checks both which are there and
// their order.
std::vector<ButtonId> Ids(const AccessibleReport& r) {
  std::vector<ButtonId> ids;
  for (const AccessibleButton& b : r.buttons) ids.push_back(b.id);
  return ids;
}

// Each row names a report, the exact verdict and the exact button order. The rows cover each
// banner kind, a body without a full stop, a report with an empty verdict and a cleared report.
TEST(DescribeReport, TextVerdictAndOneButtonPerDrawnActionInDrawingOrder) {
  const std::string path = "/home/u/a.txt";
  const SignatureRecord rec = Record();
  struct Case {
    const char* what;
    bool listed;
    std::function<void(ReportBuilder&)> show;
    const char* verdict;
    std::vector<ButtonId> buttons;
  } cases[] = {
      {"attention", false, [&](ReportBuilder& b) { b.ShowPlainReport(path, 0, rec); },
       "Attention! File \"/home/u/a.txt\" is signed by a VALID digital signature, but the signature is neither "
       "notarized nor found in the Trusted List.",
       {LookUpButton, AddTrustedButton, OpenOrRunButton, RecoverButton, CheckFileButton}},
      {"trusted", true, [&](ReportBuilder& b) { b.ShowPlainReport(path, 0, rec); },
       "File \"/home/u/a.txt\" can be TRUSTED. The above file is signed by a TRUSTED digital signature.",
       {DeleteTrustedButton, OpenOrRunButton, RecoverButton, CheckFileButton}},
      {"mismatch", false, [&](ReportBuilder& b) { b.ShowErrorReport(path, 500, rec); },
       "WARNING! Signature verification has failed for file: \"/home/u/a.txt\" The file data may be corrupted or "
       "maliciously modified.",
       {OpenOrRunButton, RecoverButton, CheckFileButton}},
      {"checking", false, [&](ReportBuilder& b) { b.ShowCheckingReport(path); },
       "Checking data integrity for file: \"/home/u/a.txt\" Please wait...", {AbortButton}},
      {"aborted: no full stop at all", false, [&](ReportBuilder& b) { b.ShowErrorReport(path, 600, rec); },
       "Operation aborted while checking file: \"/home/u/a.txt\"", {CheckFileButton}},
      {"opening: no sentence, one button", false, [&](ReportBuilder& b) { b.ShowOpeningReport("/auto/"); }, "",
       {CheckFileButton}},
      {"cleared", false, [&](ReportBuilder& b) { b.ClearReport(); }, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckSession s = Showing(path, c.listed, c.show);
    const AccessibleReport r = DescribeReport(s);
    EXPECT_EQ(r.role, AccessibleRole::Document);
    EXPECT_EQ(r.verdictRole, AccessibleRole::Notification);
    EXPECT_EQ(r.name, kReportAccessibleName);
    EXPECT_EQ(r.verdict, c.verdict);
    // For a cleared report DescribeReport returns before it asks for the text, so "" is expected
    // without calling ReportText.
    EXPECT_EQ(r.text, s.builder.report.kind == ReportKind::None ? "" : ReportText(s));
    EXPECT_EQ(Ids(r), c.buttons);
    for (const AccessibleButton& b : r.buttons) {
      EXPECT_EQ(b.role, AccessibleRole::PushButton);
      EXPECT_EQ(b.name, ButtonCommandName(b.id));
      EXPECT_EQ(b.command, CommandOfButton(b.id));
      // ReportFocus::Press returns 0 for "nothing focused", so a real button must not have 0 as
      // its command.
      EXPECT_NE(b.command, 0);
      // Captions may span lines; the description must have had its line breaks and tabs folded to
      // blanks.
      EXPECT_EQ(b.description.find_first_of("\r\n\t"), std::string::npos) << b.description;
    }
  }
}

TEST(DescribeReport, DescriptionIsTheCaptionOnOneLineAndExtentIsTheDrawnRectangle) {
  CheckSession s = Showing("/f", false, [](ReportBuilder& b) { b.ShowPlainReport("/f", 0, Record()); });
  // No view draws here, so the rectangle is set by hand. With y upward the top, -300, is greater
  // than the bottom, -356. Four different values would show up any swapped sides.
  s.builder.report.buttons[AddTrustedButton].drawnRect = LogicalRect{50, -300, 420, -356};
  const AccessibleReport r = DescribeReport(s);
  const auto add = std::find_if(r.buttons.begin(), r.buttons.end(),
                                [](const AccessibleButton& b) { return b.id == AddTrustedButton; });
  // An ASSERT, since the lines below dereference `add` and must not run with the end iterator.
  ASSERT_NE(add, r.buttons.end());
  EXPECT_EQ(add->name, "Add Signature to Trusted List");
  EXPECT_EQ(add->description,
            "If you want to trust all files signed by this signature, you may click this button to add it to your "
            "Trusted List.");
  EXPECT_EQ(add->extent.left, 50);
  EXPECT_EQ(add->extent.top, -300);
  EXPECT_EQ(add->extent.right, 420);
  EXPECT_EQ(add->extent.bottom, -356);
}

TEST(DescribeReport, TheTextCarriesTheNoteOfAFailedTrustedList) {
  const CheckSession s = Showing("/f", true, [](ReportBuilder& b) { b.ShowPlainReport("/f", 0, Record()); });
  // The note is passed through DescribeReport to ReportText, so the screen reader's text must
  // equal the one built directly with the same note.
  const AccessibleReport r = DescribeReport(s, TrustNote{true, true});
  EXPECT_NE(r.text.find(kReliesOnFailedList), std::string::npos);
  EXPECT_EQ(r.text, ReportText(s, TrustNote{true, true}));
}

TEST(VerdictOf, APathIsReadWholeAndTheShownPathIsTheOneLookedFor) {
  // The ". " and "? " inside this path would each end a sentence if the path were not skipped
  // whole. The "!" would not, as a slash follows it.
  const std::string odd = "/tmp/Report. Final!/x? y.txt";
  const CheckSession s = Showing(odd, false, [&](ReportBuilder& b) { b.ShowErrorReport(odd, -100, Record()); });
  EXPECT_EQ(DescribeReport(s).verdict,
            "WARNING! File: \"/tmp/Report. Final!/x? y.txt\" is not signed by a digital signature.");
  // Without knowing the path the first full stop inside it ends the sentence.
  EXPECT_EQ(VerdictOf(s.builder.report), "WARNING! File: \"/tmp/Report.");
  // The session's shown form of the path (escaped) is what the body holds.
  CheckSession escaped = Showing("/a\x1b. b", false, [](ReportBuilder& b) { b.ShowErrorReport("/a\\x1b. b", -100, Record()); });
  // currentFile holds the raw escape byte, while the body was built with the four characters \x1b.
  // Only a lookup through shownPath finds the quoted path; otherwise the verdict would stop at the
  // full stop inside it.
  escaped.shownPath = [](const std::string&) { return std::string("/a\\x1b. b"); };
  EXPECT_EQ(DescribeReport(escaped).verdict,
            "WARNING! File: \"/a\\x1b. b\" is not signed by a digital signature.");
}

// Applies `edits` to the children of `before`, as the glue does.
std::vector<ButtonId> Apply(std::vector<ButtonId> ids, const std::vector<AccessibleEdit>& edits,
                            const AccessibleReport& after) {
  for (const AccessibleEdit& e : edits) {
    switch (e.kind) {
      case AccessibleEdit::Remove:
        EXPECT_LT(e.index, ids.size());
        EXPECT_EQ(ids[e.index], e.id);
        ids.erase(ids.begin() + static_cast<long>(e.index));
        break;
      case AccessibleEdit::Add:
        // Add may name the position just past the last child, which appends; Remove and Update
        // must name an existing one.
        EXPECT_LE(e.index, ids.size());
        // EXPECT_LE records a failure but lets the test go on, so the index is limited here to
        // keep the insertion within the list.
        ids.insert(ids.begin() + static_cast<long>(std::min(e.index, ids.size())), e.id);
        break;
      case AccessibleEdit::Update:
        EXPECT_LT(e.index, ids.size());
        EXPECT_EQ(ids[e.index], e.id);
        // Ties the Update to the new description as well: its index must already be the button's
        // final place when the edit is applied.
        EXPECT_EQ(after.buttons[e.index].id, e.id);
        break;
    }
  }
  return ids;
}

// Builds a description without a session. Extents stay zero, so only ids and captions can differ.
// The ids must be given in drawing order, as EditsBetween relies on it.
AccessibleReport With(std::vector<ButtonId> ids, const char* caption = "c") {
  AccessibleReport r;
  for (ButtonId id : ids) {
    AccessibleButton b;
    b.id = id;
    b.name = ButtonCommandName(id);
    b.description = caption;
    r.buttons.push_back(b);
  }
  return r;
}

TEST(EditsBetween, TurnTheOldChildrenIntoTheNewKeepingThoseThatStay) {
  struct Case {
    const char* what;
    AccessibleReport before, after;
    int removes, adds, updates;
  } cases[] = {
      {"same report: nothing", With({LookUpButton, CheckFileButton}), With({LookUpButton, CheckFileButton}), 0, 0, 0},
      {"add pressed: Add goes, Delete comes, the rest stay",
       With({LookUpButton, AddTrustedButton, OpenOrRunButton, CheckFileButton}),
       With({LookUpButton, DeleteTrustedButton, OpenOrRunButton, CheckFileButton}), 1, 1, 0},
      {"checking to a report", With({AbortButton}), With({LookUpButton, AddTrustedButton, RecoverButton, CheckFileButton}),
       1, 4, 0},
      {"to nothing", With({ViewCertificatesButton, CheckFileButton}), With({}), 2, 0, 0},
      {"from nothing", With({}), With({UnzipButton, CheckFileButton}), 0, 2, 0},
      {"a new caption renames in place", With({OpenOrRunButton, CheckFileButton}, "blue"),
       With({OpenOrRunButton, CheckFileButton}, "red"), 0, 0, 2},
      {"interleaved", With({LookUpButton, AddTrustedButton, UnzipButton, RecoverButton}),
       With({ViewCertificatesButton, AddTrustedButton, OpenOrRunButton, RecoverButton, CheckFileButton}), 2, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the "interleaved" row, removing 2 and then 0 leaves {AddTrusted, Recover}. Adding at 0, 2
    // and 4 then puts ViewCertificates, OpenOrRun and CheckFile around them.
    const std::vector<AccessibleEdit> edits = EditsBetween(c.before, c.after);
    EXPECT_EQ(Apply(Ids(c.before), edits, c.after), Ids(c.after));
    // Indexed by AccessibleEdit::Kind, whose values are Remove 0, Add 1 and Update 2. The counts
    // matter because removing and re-adding a kept button would reach the same list but lose its
    // child.
    int counts[3] = {0, 0, 0};
    for (const AccessibleEdit& e : edits) ++counts[e.kind];
    EXPECT_EQ(counts[AccessibleEdit::Remove], c.removes);
    EXPECT_EQ(counts[AccessibleEdit::Add], c.adds);
    EXPECT_EQ(counts[AccessibleEdit::Update], c.updates);
  }
  // A moved picture is an update too (a magnifier follows it).
  AccessibleReport moved = With({CheckFileButton});
  // Only one side of the extent differs, which must be enough to cause an Update.
  moved.buttons[0].extent.top = -40;
  const std::vector<AccessibleEdit> edits = EditsBetween(With({CheckFileButton}), moved);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].kind, AccessibleEdit::Update);
}

TEST(AccessibleText, CharacterOffsetsCountCodePoints) {
  // 11 bytes but 7 characters: two of them take two bytes and the euro sign three. Character 3
  // therefore begins at byte 4.
  const std::string text = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC!";  // "Grüß €!"
  EXPECT_EQ(CharacterCount(text), 7u);
  EXPECT_EQ(ByteOfCharacter(text, 3), 4u);
  EXPECT_EQ(ByteOfCharacter(text, 99), text.size());
  EXPECT_EQ(CharacterRange(text, 2, 4), "\xC3\xBC\xC3\x9F");
  EXPECT_EQ(CharacterRange(text, 5, -1), "\xE2\x82\xAC!");
  EXPECT_EQ(CharacterRange(text, -3, 1), "G");
  // A start after the end gives an empty string; the two are not swapped.
  EXPECT_EQ(CharacterRange(text, 6, 2), "");
  EXPECT_EQ(CharacterCount(""), 0u);
}

TEST(AccessibleText, UnitsAroundAnOffset) {
  //                      0         1         2         3
  //                      0123456789012345678901234567890123456
  const std::string text = "Attention!\n\nFile is signed. It is\nvalid.";
  struct Case {
    TextUnit unit;
    std::size_t offset;
    const char* expected;
  } cases[] = {
      {TextUnit::Character, 3, "e"},
      {TextUnit::Line, 3, "Attention!\n"},
      {TextUnit::Line, 10, "Attention!\n"},
      {TextUnit::Line, 11, "\n"},
      {TextUnit::Line, 35, "valid."},
      {TextUnit::Word, 14, "File "},
      {TextUnit::Word, 16, "File "},
      {TextUnit::Word, 20, "signed. "},
      {TextUnit::Sentence, 0, "Attention!\n\n"},
      {TextUnit::Sentence, 11, "Attention!\n\n"},
      {TextUnit::Sentence, 15, "File is signed. "},
      {TextUnit::Sentence, 27, "File is signed. "},
      {TextUnit::Sentence, 30, "It is\nvalid."},
      {TextUnit::Paragraph, 2, "Attention!\n\n"},
      {TextUnit::Paragraph, 20, "File is signed. It is\nvalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.unit)) + " at " + std::to_string(c.offset));
    const TextSpan span = UnitAt(text, c.offset, c.unit);
    // Besides the expected text, each span must contain the offset asked for, which rules out an
    // equal stretch elsewhere.
    EXPECT_LE(span.start, c.offset);
    EXPECT_GT(span.end, c.offset);
    EXPECT_EQ(CharacterRange(text, static_cast<long>(span.start), static_cast<long>(span.end)), c.expected);
  }
  // Offset 99 is past the 40 characters, so the span is empty at 40.
  const TextSpan past = UnitAt(text, 99, TextUnit::Line);
  EXPECT_EQ(past.start, CharacterCount(text));
  EXPECT_EQ(past.end, CharacterCount(text));
}

}  // namespace
}  // namespace qlx
