/*
 * Answers a screen reader's questions about the drawn report from one stored copy of it, and sends
 * accessibility events when that copy changes. Update replaces the copy first and notifies
 * afterwards, so a client that asks back on an event gets the new state. The object that the
 * window holds keeps no report data itself and reads the shared state through a pointer. Button
 * places, the focused button and presses go through the view's hooks, which are tested before they
 * are called, so an unset one is tolerated.
 */
#include "verifier/gui/accessible/report_accessibility.h"

#include <wx/access.h>
#include <wx/app.h>

#include <memory>

namespace qlx {

// ---- Windows: the report as an MSAA object
//
// The view window answers WM_GETOBJECT with this object (wxWidgets does
// that for a window's wxAccessible): the document itself (child 0), one
// simple element per drawn button (children 1 to N) and, after them, an
// alert holding the verdict, which is told with EVENT_SYSTEM_ALERT as
// screen readers expect of a notice they did not ask for.

namespace {

// The switch has no default, so a compiler that checks enum switches can warn when a role is left
// out; a value outside the enum ends as wxROLE_NONE.
wxAccRole MsaaRoleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::Document: return wxROLE_SYSTEM_DOCUMENT;
    case AccessibleRole::PushButton: return wxROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::Notification: return wxROLE_SYSTEM_ALERT;
  }
  return wxROLE_NONE;
}

// Declared ahead because Impl points to it, while its own inline methods need Impl to be complete.
class ReportObject;

}  // namespace

struct ReportAccessibility::Impl {
  wxWindow* window = nullptr;  // null once destroyed
  Hooks hooks;
  AccessibleReport report;
  ReportObject* object = nullptr;  // owned by the window
  // The button last taken as focused, kButtonCount for none. GetState and GetFocus answer from
  // this and do not ask the hook, so the view has to call FocusMoved when its focus changes.
  ButtonId focused = kButtonCount;
  // Set to false when this goes, for the presses still waiting in the loop.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  int ButtonCount() const { return static_cast<int>(report.buttons.size()); }
  // The alert's id follows the last button and so moves with their number: with 3 buttons it is 4,
  // with 2 it is 3. It is also the child count.
  int NoticeId() const { return ButtonCount() + 1; }
  // Child ids start at 1 and the vector at 0, so child 1 is buttons[0]. Null means the document,
  // the alert or an id out of range.
  const AccessibleButton* ButtonAt(int childId) const {
    return childId >= 1 && childId <= ButtonCount() ? &report.buttons[static_cast<std::size_t>(childId - 1)] : nullptr;
  }
  // A button that is not in the report, kButtonCount included, gives wxACC_SELF; callers use that
  // as the test for "not drawn".
  int ChildIdOf(ButtonId id) const {
    for (int i = 0; i < ButtonCount(); ++i) {
      if (report.buttons[static_cast<std::size_t>(i)].id == id) return i + 1;
    }
    return wxACC_SELF;
  }
  bool HasFocus() const { return window && wxWindow::FindFocus() == window; }
  void Press(ButtonId id) {
    if (!wxTheApp) return;
    // The lambda holds its own reference to the flag, because this object may be gone when the
    // loop runs it; the flag must be read before hooks is touched.
    wxTheApp->CallAfter([alive = alive, this, id] {
      if (*alive && hooks.press) hooks.press(id);
    });
  }
  // A child's place on the screen; the document's is the window's.
  wxRect ScreenRect(int childId) const {
    // The hook's rectangle is in client coordinates, so only its corner is converted and the size
    // comes from the edges: 10, 20, 90, 44 with the client area at 300, 200 gives 310, 220 and 80
    // by 24. The alert has no place of its own and gets the window's. The window must not be null
    // here.
    if (const AccessibleButton* b = ButtonAt(childId); b && hooks.placeOf) {
      const WindowRect r = hooks.placeOf(b->id);
      return wxRect(window->ClientToScreen(wxPoint(r.left, r.top)), wxSize(r.right - r.left, r.bottom - r.top));
    }
    return window->GetScreenRect();
  }
  void Notify(int event, int childId) const {
    if (window) wxAccessible::NotifyEvent(event, window, wxOBJID_CLIENT, childId);
  }
};

namespace {

class ReportObject : public wxAccessible {
 public:
  ReportObject(wxWindow* window, ReportAccessibility::Impl* owner) : wxAccessible(window), owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  wxAccStatus GetChildCount(int* count) override {
    *count = owner_ ? owner_->NoticeId() : 0;
    return wxACC_OK;
  }
  wxAccStatus GetChild(int childId, wxAccessible** child) override {
    // A null child returned with wxACC_OK means that the id is valid but has no object of its own.
    if (!Known(childId)) return wxACC_INVALID_ARG;
    // The children are simple elements, described by this object.
    *child = childId == wxACC_SELF ? this : nullptr;
    return wxACC_OK;
  }
  wxAccStatus GetParent(wxAccessible**) override { return wxACC_NOT_IMPLEMENTED; }  // the window's own

  wxAccStatus GetName(int childId, wxString* name) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    const AccessibleReport& r = owner_->report;
    if (childId == wxACC_SELF) *name = wxString::FromUTF8(r.name);
    else if (const AccessibleButton* b = owner_->ButtonAt(childId)) *name = wxString::FromUTF8(b->name);
    else *name = wxString::FromUTF8(r.verdict);
    return wxACC_OK;
  }
  wxAccStatus GetDescription(int childId, wxString* description) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    // The verdict is both the document's description and the alert's name, so Update has to send
    // two events when it changes.
    if (childId == wxACC_SELF) *description = wxString::FromUTF8(owner_->report.verdict);
    else if (const AccessibleButton* b = owner_->ButtonAt(childId)) *description = wxString::FromUTF8(b->description);
    else description->clear();
    return wxACC_OK;
  }
  // The document's value is the report's whole text, as the clipboard gets it.
  wxAccStatus GetValue(int childId, wxString* value) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    if (childId != wxACC_SELF) return wxACC_NOT_SUPPORTED;
    *value = wxString::FromUTF8(owner_->report.text);
    return wxACC_OK;
  }
  wxAccStatus GetRole(int childId, wxAccRole* role) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    const AccessibleReport& r = owner_->report;
    if (childId == wxACC_SELF) *role = MsaaRoleOf(r.role);
    else if (const AccessibleButton* b = owner_->ButtonAt(childId)) *role = MsaaRoleOf(b->role);
    else *role = MsaaRoleOf(r.verdictRole);
    return wxACC_OK;
  }
  wxAccStatus GetState(int childId, long* state) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    const bool focus = owner_->HasFocus();
    if (childId == wxACC_SELF) {
      *state = wxACC_STATE_SYSTEM_FOCUSABLE | wxACC_STATE_SYSTEM_READONLY;
      if (focus && owner_->ChildIdOf(owner_->focused) == wxACC_SELF) *state |= wxACC_STATE_SYSTEM_FOCUSED;
    } else if (const AccessibleButton* b = owner_->ButtonAt(childId)) {
      *state = wxACC_STATE_SYSTEM_FOCUSABLE;
      if (focus && b->id == owner_->focused) *state |= wxACC_STATE_SYSTEM_FOCUSED;
    } else {
      *state = wxACC_STATE_SYSTEM_READONLY;
      // The alert stays in the child count without a verdict and is only marked invisible, so the
      // numbering does not depend on the verdict.
      if (owner_->report.verdict.empty()) *state |= wxACC_STATE_SYSTEM_INVISIBLE;
    }
    return wxACC_OK;
  }
  wxAccStatus GetDefaultAction(int childId, wxString* action) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    if (!owner_->ButtonAt(childId)) return wxACC_NOT_SUPPORTED;
    *action = "Press";
    return wxACC_OK;
  }
  // Runs the button's command from the event loop, as a click does; never
  // inside the screen reader's request.
  wxAccStatus DoDefaultAction(int childId) override {
    if (!Known(childId)) return wxACC_INVALID_ARG;
    const AccessibleButton* b = owner_->ButtonAt(childId);
    if (!b) return wxACC_NOT_SUPPORTED;
    owner_->Press(b->id);
    return wxACC_OK;
  }
  wxAccStatus GetLocation(wxRect& rect, int childId) override {
    // Known does not look at the window, which can be null while the owner is still set, and
    // ScreenRect would dereference it.
    if (!Known(childId) || !owner_->window) return wxACC_INVALID_ARG;
    rect = owner_->ScreenRect(childId);
    return wxACC_OK;
  }
  wxAccStatus HitTest(const wxPoint& pt, int* childId, wxAccessible** child) override {
    if (!owner_ || !owner_->window) return wxACC_FAIL;
    *child = nullptr;
    if (!owner_->window->GetScreenRect().Contains(pt)) {
      *childId = wxACC_SELF;
      return wxACC_FALSE;
    }
    *childId = wxACC_SELF;
    // There is no break, so where buttons overlap the last one in the report wins. The alert is
    // left out, as its rectangle is the whole window and would hide the buttons.
    for (int id = 1; id <= owner_->ButtonCount(); ++id) {
      if (owner_->ScreenRect(id).Contains(pt)) *childId = id;
    }
    if (*childId == wxACC_SELF) *child = this;
    return wxACC_OK;
  }
  wxAccStatus GetFocus(int* childId, wxAccessible** child) override {
    if (!owner_) return wxACC_FAIL;
    *child = nullptr;
    if (!owner_->HasFocus()) {
      *childId = wxACC_SELF;
      return wxACC_FALSE;
    }
    *childId = owner_->ChildIdOf(owner_->focused);
    if (*childId == wxACC_SELF) *child = this;
    return wxACC_OK;
  }

 private:
  // Also the null test for owner_: after Detach no id is known, so methods that start with this
  // check never reach the pointer. With 3 buttons, 0 to 4 pass.
  bool Known(int childId) const { return owner_ && childId >= 0 && childId <= owner_->NoticeId(); }

  ReportAccessibility::Impl* owner_;
};

}  // namespace

ReportAccessibility::ReportAccessibility(wxWindow* window, Hooks hooks) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.window = window;
  s.hooks = std::move(hooks);
  if (!window) return;
  // The window deletes its accessible object with itself.
  s.object = new ReportObject(window, &s);
  window->SetAccessible(s.object);
  window->Bind(wxEVT_DESTROY, [&s](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == s.window) {
      s.window = nullptr;
      s.object = nullptr;
    }
    e.Skip();
  });
}

ReportAccessibility::~ReportAccessibility() {
  Impl& s = *impl_;
  *s.alive = false;
  // SetAccessible deletes the object it replaces, so Detach has to come first. Once the window has
  // been destroyed both pointers are null and there is nothing to undo.
  if (s.window && s.object) {
    s.object->Detach();
    s.window->SetAccessible(nullptr);
  }
}

void ReportAccessibility::Update(AccessibleReport report, bool announce) {
  Impl& s = *impl_;
  // The comparisons need the old and the new report side by side, so they come before the move
  // below; after it, only s.report may be read.
  const std::vector<AccessibleEdit> edits = EditsBetween(s.report, report);
  const bool verdictNew = report.verdict != s.report.verdict;
  const bool textNew = report.text != s.report.text;
  bool childrenChanged = false;
  for (const AccessibleEdit& e : edits) childrenChanged |= e.kind != AccessibleEdit::Update;
  s.report = std::move(report);
  // With the lost button forgotten, FocusMoved below sends a focus event only if another drawn
  // button has the focus, not when it falls back to the document.
  if (s.ChildIdOf(s.focused) == wxACC_SELF) s.focused = kButtonCount;  // its button went
  // Sent before the events for single children, whose ids are to be read against the new list.
  if (childrenChanged) s.Notify(wxACC_EVENT_OBJECT_REORDER, wxACC_SELF);
  for (const AccessibleEdit& e : edits) {
    if (e.kind == AccessibleEdit::Update) s.Notify(wxACC_EVENT_OBJECT_NAMECHANGE, static_cast<int>(e.index) + 1);
  }
  if (textNew) s.Notify(wxACC_EVENT_OBJECT_VALUECHANGE, wxACC_SELF);
  if (verdictNew) {
    s.Notify(wxACC_EVENT_OBJECT_DESCRIPTIONCHANGE, wxACC_SELF);
    s.Notify(wxACC_EVENT_OBJECT_NAMECHANGE, s.NoticeId());
  }
  // The text decides, not the verdict: a second file with the same verdict but another text is
  // announced again. An empty verdict leaves nothing to say.
  if (announce && textNew && !s.report.verdict.empty()) s.Notify(wxACC_EVENT_SYSTEM_ALERT, s.NoticeId());
  FocusMoved();
}

void ReportAccessibility::FocusMoved() {
  Impl& s = *impl_;
  ButtonId now = s.hooks.focused ? s.hooks.focused() : kButtonCount;
  // A button that the view names but the report lacks counts as none, so focused holds a drawn
  // button or kButtonCount.
  if (s.ChildIdOf(now) == wxACC_SELF) now = kButtonCount;
  if (now == s.focused) return;
  s.focused = now;
  // The new button is remembered even while the window lacks the keyboard focus, so later
  // questions get it; only the event is held back.
  if (s.HasFocus()) s.Notify(wxACC_EVENT_OBJECT_FOCUS, s.ChildIdOf(now));
}

// Refers to the stored report itself, which the next Update overwrites; copy it to compare before
// and after.
const AccessibleReport& ReportAccessibility::shown() const { return impl_->report; }

}  // namespace qlx
