#include "verifier/report_focus.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "verifier/commands.h"

namespace qlx {
namespace {

constexpr ButtonId kNone = kButtonCount;

// A report whose `drawn` buttons are shown with their flags set; `shownOnly`
// are shown with their flags clear (not drawn).
ReportState ReportWith(std::initializer_list<ButtonId> drawn, std::initializer_list<ButtonId> shownOnly = {}) {
  ReportState r;
  r.kind = ReportKind::Attention;
  for (ButtonId id : drawn) {
    r.buttons[id].shown = true;
    FlagOf(r.flags, id) = true;
  }
  for (ButtonId id : shownOnly) r.buttons[id].shown = true;
  return r;
}

std::string Name(ButtonId id) { return id == kNone ? "none" : ButtonName(id); }

TEST(ReportFocus, TabAndShiftTabFollowTheDrawingOrderAndWrapAround) {
  const ReportState attention =
      ReportWith({LookUpButton, AddTrustedButton, OpenOrRunButton, RecoverButton, CheckFileButton});
  // The enum puts View Certificates first; the report draws Look Up first.
  const ReportState notarized = ReportWith({ViewCertificatesButton, LookUpButton, CheckFileButton});
  const ReportState recoverOff = ReportWith({LookUpButton, CheckFileButton}, {RecoverButton, UnzipButton});
  const ReportState none = ReportWith({}, {AddTrustedButton});
  struct Case {
    const char* what;
    const ReportState* report;
    const char* keys;  // t: Tab, s: Shift+Tab
    std::initializer_list<ButtonId> focus;  // after each key
  } cases[] = {
      {"tab through and round", &attention, "tttttt",
       {LookUpButton, AddTrustedButton, OpenOrRunButton, RecoverButton, CheckFileButton, LookUpButton}},
      {"shift+tab from none starts at the last", &attention, "ss", {CheckFileButton, RecoverButton}},
      {"shift+tab wraps from the first", &attention, "ts", {LookUpButton, CheckFileButton}},
      {"back and forth", &attention, "ttst", {LookUpButton, AddTrustedButton, LookUpButton, AddTrustedButton}},
      {"drawing order, not enum order", &notarized, "ttt", {LookUpButton, ViewCertificatesButton, CheckFileButton}},
      {"a shown button without its flag is not drawn", &recoverOff, "ttt",
       {LookUpButton, CheckFileButton, LookUpButton}},
      {"no drawn button, no focus", &none, "ts", {kNone, kNone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportFocus focus;
    EXPECT_EQ(Name(focus.focused()), "none");
    const ButtonId* expected = c.focus.begin();
    for (const char* k = c.keys; *k; ++k, ++expected) {
      ASSERT_NE(expected, c.focus.end());
      if (*k == 't') focus.Next(*c.report);
      else focus.Previous(*c.report);
      EXPECT_EQ(Name(focus.focused()), Name(*expected)) << "after key " << (k - c.keys + 1);
    }
  }
}

TEST(ReportFocus, EnterPressesTheFocusedDrawnButtonOnly) {
  const ReportState attention = ReportWith({LookUpButton, AddTrustedButton, CheckFileButton});
  ReportFocus focus;
  EXPECT_EQ(focus.Press(attention), 0);  // nothing focused: Enter does nothing
  focus.Next(attention);
  focus.Next(attention);
  EXPECT_EQ(focus.Press(attention), kCmdAdd);
  focus.Next(attention);
  EXPECT_EQ(focus.Press(attention), kCmdCheckSignature);
  // The same button no longer drawn (its flag cleared, e.g. during a check).
  ReportState busy = attention;
  busy.flags.canCheck = false;
  EXPECT_EQ(focus.Press(busy), 0);
}

TEST(ReportFocus, AChangedReportKeepsTheFocusOnlyWhileItsButtonIsDrawn) {
  const ReportState attention = ReportWith({LookUpButton, AddTrustedButton, CheckFileButton});
  const ReportState trusted = ReportWith({LookUpButton, DeleteTrustedButton, CheckFileButton});
  ReportFocus focus;
  focus.Next(attention);
  focus.Follow(trusted);
  EXPECT_EQ(Name(focus.focused()), "LookUpButton");
  focus.Next(trusted);
  EXPECT_EQ(Name(focus.focused()), "DeleteTrustedButton");
  // Delete pressed: the report shows Add in its place; a second Enter does nothing.
  focus.Follow(attention);
  EXPECT_EQ(Name(focus.focused()), "none");
  EXPECT_EQ(focus.Press(attention), 0);
  // The next Tab starts again at the first button.
  focus.Next(attention);
  EXPECT_EQ(Name(focus.focused()), "LookUpButton");
}

}  // namespace
}  // namespace qlx
