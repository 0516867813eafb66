// The report and the named controls as a Windows screen reader reads them:
// through the window's MSAA object, asked for with AccessibleObjectFromWindow
// as NVDA, JAWS or Narrator ask, and the events they listen to.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/toolbar.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/testing/toolkit_test.h"
#include "verifier/gui/accessible/accessible_names.h"
#include "verifier/gui/accessible/report_accessibility.h"

#include <oleacc.h>

namespace qlx {
namespace {

// What the window's object says of one child (CHILDID_SELF for itself).
struct Seen {
  // A field stays empty or zero when the object does not answer its request with S_OK.
  std::string name, description, value, action;
  long role = 0, state = 0;
  RECT place{};
};

// Takes over the string: it is copied as UTF-8 and freed, so the caller must not use it again.
// Null gives an empty text.
std::string Narrow(BSTR b) {
  if (!b) return "";
  const std::string s = wxString(b).utf8_string();
  SysFreeString(b);
  return s;
}

// MSAA names a child by a VT_I4 variant: 0 is the object itself, 1 and up are its children.
VARIANT Child(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// IID_IAccessible, which mingw-w64's uuid and oleacc libraries both define.
constexpr GUID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Holds one reference to the accessible object of a window's client area and releases it at the
// end. A failed request is noted as a test failure but does not stop the test, so check the bool
// before any other use.
class Msaa {
 public:
  explicit Msaa(wxWindow& w) {
    EXPECT_EQ(AccessibleObjectFromWindow(static_cast<HWND>(w.GetHWND()), static_cast<DWORD>(OBJID_CLIENT),
                                         kIAccessible, reinterpret_cast<void**>(&acc_)),
              S_OK);
  }
  ~Msaa() {
    if (acc_) acc_->Release();
  }
  IAccessible* operator->() const { return acc_; }
  explicit operator bool() const { return acc_ != nullptr; }

  long ChildCount() const {
    // Stays -1 if the call fails, which cannot be mistaken for the 0 of an object without
    // children.
    long n = -1;
    acc_->get_accChildCount(&n);
    return n;
  }
  // Asks for each property on its own, so one refused request does not spoil the others. The
  // string pointer is reset before each request, because Narrow has freed what it held.
  Seen Of(long id) const {
    Seen s;
    const VARIANT c = Child(id);
    BSTR b = nullptr;
    if (acc_->get_accName(c, &b) == S_OK) s.name = Narrow(b);
    b = nullptr;
    if (acc_->get_accDescription(c, &b) == S_OK) s.description = Narrow(b);
    b = nullptr;
    if (acc_->get_accValue(c, &b) == S_OK) s.value = Narrow(b);
    b = nullptr;
    if (acc_->get_accDefaultAction(c, &b) == S_OK) s.action = Narrow(b);
    VARIANT v;
    VariantInit(&v);
    if (acc_->get_accRole(c, &v) == S_OK && v.vt == VT_I4) s.role = v.lVal;
    VariantInit(&v);
    if (acc_->get_accState(c, &v) == S_OK && v.vt == VT_I4) s.state = v.lVal;
    long x = 0, y = 0, w = 0, h = 0;
    // The call gives a corner and a size, the RECT two corners: x 50 with width 100 becomes left
    // 50, right 150.
    if (acc_->accLocation(&x, &y, &w, &h, c) == S_OK) s.place = RECT{x, y, x + w, y + h};
    return s;
  }

 private:
  IAccessible* acc_ = nullptr;
};

// The window events of this process's objects, as a screen reader's hook
// receives them.
std::vector<std::pair<DWORD, long>>* g_events = nullptr;
// Keeps only events of the client object, so those of the frame's border or title are dropped;
// with g_events null nothing is kept.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD) {
  if (g_events && object == OBJID_CLIENT) g_events->emplace_back(event, child);
}

// Builds a report by hand, its buttons in the order of `ids`. An id without an entry in the table
// makes at() throw.
AccessibleReport Report(std::vector<ButtonId> ids, const std::string& verdict) {
  static const std::map<ButtonId, std::pair<const char*, const char*>> kTexts = {
      {AddTrustedButton, {"Add Signature to Trusted List", "Add this signature to your Trusted List"}},
      {OpenOrRunButton, {"Open or Run", "Open or run the original file"}},
      {RecoverButton, {"Recover", "Recover the original file"}},
      {DeleteTrustedButton, {"Delete Signature from Trusted List", "Delete it from your Trusted List"}},
  };
  AccessibleReport r;
  r.verdict = verdict;
  // The text has a two-byte and a three-byte UTF-8 character, so a conversion that loses either
  // shows up.
  r.text = verdict + "\nSigner: Ren\xc3\xa9 \xe2\x9c\x93\n";
  for (ButtonId id : ids) {
    AccessibleButton b;
    b.id = id;
    b.name = kTexts.at(id).first;
    b.description = kTexts.at(id).second;
    r.buttons.push_back(b);
  }
  return r;
}

class MsaaReport : public testing::ToolkitTest {};

// Follows one view through two reports. The steps build on each other: the second report is
// compared with what the first one left, and the focus event at the end needs the ring to have
// been on a button before.
TEST_F(MsaaReport, TheDocumentItsButtonsAndTheVerdictAsAScreenReaderReadsThem) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "report", wxPoint(40, 40), wxSize(500, 400));
  auto* view = new wxWindow(frame, wxID_ANY);
  frame->Show();
  // The document is expected to be in the focused state below, which needs the keyboard focus on
  // its window.
  view->SetFocus();
  std::vector<ButtonId> pressed;
  // The focused hook reads this variable by reference, so the test moves the ring by assigning to
  // it.
  ButtonId ring = kButtonCount;
  ReportAccessibility::Hooks hooks;
  hooks.press = [&pressed](ButtonId id) { pressed.push_back(id); };
  // Each button 100 pixels wide, one below the other.
  hooks.placeOf = [](ButtonId id) { return WindowRect{10, 20 + 40 * id, 110, 50 + 40 * id}; };
  hooks.focused = [&ring] { return ring; };
  ReportAccessibility a11y(view, hooks);

  std::vector<std::pair<DWORD, long>> events;
  g_events = &events;
  // An out-of-context hook delivers its events through this thread's message queue, so OnEvent
  // runs only while messages are pumped. The process id keeps out other programs; thread 0 takes
  // in all of this one's threads.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnEvent, GetCurrentProcessId(), 0,
                                       WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  const std::string attention =
      "Attention! File \"C:\\t\\hello.txt.sig\" is signed by a VALID digital signature, but the signature is "
      "neither notarized nor found in the Trusted List.";
  a11y.Update(Report({AddTrustedButton, OpenOrRunButton, RecoverButton}, attention), true);
  wxYield();

  Msaa msaa(*view);
  ASSERT_TRUE(msaa);
  const Seen doc = msaa.Of(CHILDID_SELF);
  EXPECT_EQ(doc.role, ROLE_SYSTEM_DOCUMENT);
  EXPECT_EQ(doc.name, "Verification report");
  EXPECT_EQ(doc.description, attention);
  EXPECT_EQ(doc.value, attention + "\nSigner: Ren\xc3\xa9 \xe2\x9c\x93\n");  // UTF-16 there and back
  EXPECT_TRUE(doc.state & STATE_SYSTEM_FOCUSED) << doc.state;
  // Three buttons and the notice, which comes last as child 4.
  ASSERT_EQ(msaa.ChildCount(), 4);
  // placeOf answers in client pixels and MSAA in screen pixels, so the expected places are shifted
  // by this origin.
  const wxPoint origin = view->ClientToScreen(wxPoint(0, 0));
  const std::vector<std::pair<ButtonId, std::string>> buttons = {
      {AddTrustedButton, "Add Signature to Trusted List"}, {OpenOrRunButton, "Open or Run"}, {RecoverButton, "Recover"}};
  for (long i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const Seen b = msaa.Of(i);
    EXPECT_EQ(b.role, ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(b.name, buttons[static_cast<std::size_t>(i - 1)].second);
    EXPECT_FALSE(b.description.empty());
    EXPECT_EQ(b.action, "Press");
    EXPECT_TRUE(b.state & STATE_SYSTEM_FOCUSABLE);
    const int id = buttons[static_cast<std::size_t>(i - 1)].first;
    EXPECT_EQ(b.place.left, origin.x + 10);
    // The row follows the button's id, not its child number, as in placeOf: an id of 2 would give
    // a top of 20 + 80 = 100.
    EXPECT_EQ(b.place.top, origin.y + 20 + 40 * id);
    EXPECT_EQ(b.place.right - b.place.left, 100);
  }
  const Seen notice = msaa.Of(4);
  EXPECT_EQ(notice.role, ROLE_SYSTEM_ALERT);
  EXPECT_EQ(notice.name, attention);

  // A point on the second button is that button; one beside them all the
  // document.
  VARIANT hit;
  VariantInit(&hit);
  // The point is the middle of the button: 60 lies between 10 and 110, and 35 between 20 and 50,
  // moved down to the button's row.
  ASSERT_EQ(msaa->accHitTest(origin.x + 60, origin.y + 35 + 40 * OpenOrRunButton, &hit), S_OK);
  EXPECT_EQ(hit.vt, VT_I4);
  EXPECT_EQ(hit.lVal, 2);
  VariantClear(&hit);
  ASSERT_EQ(msaa->accHitTest(origin.x + 300, origin.y + 5, &hit), S_OK);
  // MSAA allows both forms of the answer for the object itself.
  EXPECT_TRUE(hit.vt == VT_DISPATCH || (hit.vt == VT_I4 && hit.lVal == CHILDID_SELF)) << hit.vt;
  VariantClear(&hit);

  // Pressing runs the button's command from the event loop, not inside the
  // request.
  EXPECT_EQ(msaa->accDoDefaultAction(Child(3)), S_OK);
  EXPECT_TRUE(pressed.empty());
  wxYield();
  EXPECT_EQ(pressed, std::vector<ButtonId>{RecoverButton});
  // The document has no action of its own and there is no child 9, so both requests are refused.
  EXPECT_NE(msaa->accDoDefaultAction(Child(CHILDID_SELF)), S_OK);
  EXPECT_NE(msaa->accDoDefaultAction(Child(9)), S_OK);

  // The focus ring on a button is the focused child.
  ring = OpenOrRunButton;
  a11y.FocusMoved();
  VARIANT focus;
  VariantInit(&focus);
  ASSERT_EQ(msaa->get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.vt, VT_I4);
  EXPECT_EQ(focus.lVal, 2);
  EXPECT_TRUE(msaa.Of(2).state & STATE_SYSTEM_FOCUSED);
  EXPECT_FALSE(msaa.Of(CHILDID_SELF).state & STATE_SYSTEM_FOCUSED);

  // The next report: other buttons, a new verdict told as an alert.
  events.clear();
  const std::string trusted = "File \"C:\\t\\hello.txt.sig\" can be TRUSTED.";
  // The ring leaves the button before the update, which the focus event expected at the end
  // depends on.
  ring = kButtonCount;
  a11y.Update(Report({DeleteTrustedButton, OpenOrRunButton, RecoverButton}, trusted), true);
  MSG m;
  // A bounded wait, at most 50 rounds of 20 ms or about one second, as the events arrive through
  // the message queue.
  for (int i = 0; i < 50 && events.size() < 3; ++i) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    wxYield();
    Sleep(20);
  }
  EXPECT_EQ(msaa.ChildCount(), 4);
  // Child numbers are positions in the current report, so child 1 is now another button.
  EXPECT_EQ(msaa.Of(1).name, "Delete Signature from Trusted List");
  EXPECT_EQ(msaa.Of(4).name, trusted);
  // Looks through the whole list, so neither the order of the events nor repeated ones matter.
  auto seen = [&events](DWORD event, long child) {
    for (const auto& e : events)
      if (e.first == event && e.second == child) return true;
    return false;
  };
  EXPECT_TRUE(seen(EVENT_OBJECT_REORDER, CHILDID_SELF));
  EXPECT_TRUE(seen(EVENT_OBJECT_VALUECHANGE, CHILDID_SELF));
  EXPECT_TRUE(seen(EVENT_SYSTEM_ALERT, 4));
  EXPECT_TRUE(seen(EVENT_OBJECT_FOCUS, CHILDID_SELF));  // the ring left the buttons

  // The hook goes first and then the pointer, because `events` is a local that OnEvent must not
  // reach after the test.
  UnhookWinEvent(hook);
  g_events = nullptr;
  frame->Destroy();
  wxYield();
}

// Tries both orders of destruction: in the first round the accessible side goes while the window
// lives on, in the second the window goes first.
TEST_F(MsaaReport, TheObjectGoesWithEitherTheViewOrTheWindowFirst) {
  for (bool windowFirst : {false, true}) {
    SCOPED_TRACE(windowFirst);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "report");
    auto* view = new wxWindow(frame, wxID_ANY);
    frame->Show();
    // The optional lets the test end the object's life at a chosen point. The hooks are all empty
    // functions here.
    std::optional<ReportAccessibility> a11y(std::in_place, view, ReportAccessibility::Hooks{});
    a11y->Update(Report({RecoverButton}, "WARNING!"), true);
    {
      // The inner block drops the test's reference before either side is taken down.
      Msaa msaa(*view);
      ASSERT_TRUE(msaa);
      // One button and the notice.
      EXPECT_EQ(msaa.ChildCount(), 2);
    }
    if (windowFirst) {
      // A child window is deleted at once by Destroy, so the update that follows finds no window.
      view->Destroy();
      a11y->Update(Report({}, "later"), true);  // nothing left to tell
      a11y.reset();
    } else {
      a11y.reset();
      Msaa msaa(*view);  // the system's own object again
      ASSERT_TRUE(msaa);
      EXPECT_NE(msaa.Of(CHILDID_SELF).name, "Verification report");
    }
    frame->Destroy();
    wxYield();
  }
}

// Checks the names of a picture and of picture-only tools, first as given and then after a
// picture's name is replaced.
TEST_F(MsaaReport, ControlsTheSystemLeavesUnnamedHaveTheirNames) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "names");
  wxBitmap picture(16, 16);
  auto* mark = new wxStaticBitmap(frame, wxID_ANY, picture, wxPoint(0, 40));
  NameForAssistiveTechnology(mark, "Trust mark", wxString(), AccessibleKind::Picture);
  wxToolBar* bar = frame->CreateToolBar(wxTB_HORIZONTAL | wxNO_BORDER);
  bar->AddTool(1, wxString(), picture, "Open a signed file");
  bar->AddSeparator();
  bar->AddTool(2, wxString(), picture, "Copy Report Text");
  bar->Realize();
  NameToolbarTools(bar);
  frame->Show();
  wxYield();

  Msaa m(*mark);
  ASSERT_TRUE(m);
  EXPECT_EQ(m.Of(CHILDID_SELF).name, "Trust mark");
  EXPECT_EQ(m.Of(CHILDID_SELF).role, ROLE_SYSTEM_GRAPHIC);
  // A name given again is the name.
  NameForAssistiveTechnology(mark, "Deletion mark", wxString(), AccessibleKind::Picture);
  // The object fetched before the change gives the new name, so a reader that holds on to it is
  // not left with the old one.
  EXPECT_EQ(m.Of(CHILDID_SELF).name, "Deletion mark");

  Msaa t(*bar);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.Of(1).name, "Open a signed file");
  // The separator takes number 2, so the second tool is child 3.
  EXPECT_EQ(t.Of(3).name, "Copy Report Text");
  frame->Destroy();
  wxYield();
}

}  // namespace
}  // namespace qlx
