/*
 * Shows the drawn report to ATK as a small tree: a document, a child per button, and as last child
 * the notice that tells the verdict. Impl holds a reference to each of these objects and the
 * report they answer from. They point back to it through `owner`, which is nulled before Impl
 * goes, since a reader may keep an object longer. The tree is made when the widget is first asked
 * for its accessible object; until then Update only stores the report. Afterwards Update edits the
 * tree step by step and emits the matching signals.
 */
#include "verifier/gui/accessible/report_accessibility.h"

#include <wx/app.h>

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qlx {

// ---- GTK: the report's ATK objects
//
// The view's GTK widget is a wxPizza, whose class makes a plain container
// accessible for every wxWidgets window. Only this one widget gets the
// document below: its class's get_accessible is chained once, and answers
// with the document for the widget that carries our mark, and as before for
// every other window. The document derives from GtkWidgetAccessible, so its
// focus, visibility and extents are the widget's own, as GTK tells them.

namespace {

// The parent struct has to come first, so that one pointer serves as both types. GObject zeroes a
// new instance, so `owner` is null until Document sets it, and the callbacks have to cope with
// that.
struct DocumentObject {
  GtkWidgetAccessible parent;
  ReportAccessibility::Impl* owner;
};
struct DocumentClass {
  GtkWidgetAccessibleClass parent;
};
// A button knows its id, not its position, because positions shift as the report changes. A null
// `owner` means it has left the report.
struct Button {
  AtkObject parent;
  ReportAccessibility::Impl* owner;
  ButtonId id;
};
struct ButtonClass {
  AtkObjectClass parent;
};
// Where the verdict is told: a notification, shown while the verdict is new.
struct Notice {
  AtkObject parent;
  ReportAccessibility::Impl* owner;
};
struct NoticeClass {
  AtkObjectClass parent;
};

GType DocumentType();
GType ButtonType();
GType NoticeType();

AtkRole AtkRoleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::Document: return ATK_ROLE_DOCUMENT_FRAME;
    case AccessibleRole::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::Notification: return ATK_ROLE_NOTIFICATION;
  }
  return ATK_ROLE_UNKNOWN;
}

// The key under which a widget carries the pointer to its Impl. It is what tells the report's
// widget from all others of its class.
GQuark OwnerQuark() {
  static const GQuark quark = g_quark_from_static_string("qlx-report-accessibility");
  return quark;
}

}  // namespace

// Once the document exists, `children` and `report.buttons` run in parallel: entry i of one
// belongs to entry i of the other, so a change to one needs the same change to the other.
struct ReportAccessibility::Impl {
  wxWindow* window = nullptr;
  GtkWidget* widget = nullptr;  // null once destroyed
  gulong destroyHandler = 0;
  Hooks hooks;
  AccessibleReport report;
  AtkObject* document = nullptr;  // made when first asked for
  std::vector<AtkObject*> children;  // one per entry of report.buttons
  AtkObject* notice = nullptr;
  bool noticeShown = false;
  // A verdict came before anyone read the report (the file of the command
  // line): told as soon as someone does.
  bool untold = false;
  // The button last taken as focused. FocusMoved compares the hook's answer with it, and
  // ButtonStates reads it.
  ButtonId focused = kButtonCount;
  // Set to false when this goes, for the presses still waiting in the loop.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  AtkObject* Document();
  AtkObject* NewButton(ButtonId id);
  AtkObject* ChildOf(ButtonId id) const {
    for (std::size_t i = 0; i < report.buttons.size(); ++i) {
      if (report.buttons[i].id == id) return children[i];
    }
    return nullptr;
  }
  const AccessibleButton* EntryOf(ButtonId id) const {
    for (const AccessibleButton& b : report.buttons) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }
  int IndexOf(ButtonId id) const {
    for (std::size_t i = 0; i < report.buttons.size(); ++i) {
      if (report.buttons[i].id == id) return static_cast<int>(i);
    }
    return -1;
  }
  bool HasFocus() const { return widget && gtk_widget_has_focus(widget); }
  // Only queues the command, so it returns before the button's work starts. The lambda holds its
  // own share of `alive`, which can still be read when Impl is gone; it must be tested before
  // `hooks`, which is a part of Impl.
  void Press(ButtonId id) {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([alive = alive, this, id] {
      if (*alive && hooks.press) hooks.press(id);
    });
  }
  // A button's place on the screen, or relative to the toplevel window or
  // the document.
  bool Extents(ButtonId id, AtkCoordType type, int* x, int* y, int* w, int* h) const;
  void Announce();
  void Detach();
};

namespace {

// ---- the document: AtkObject, AtkText

AtkObjectClass* g_documentParent = nullptr;
// The class's own function, as it was before HookClassOf put ours in its place.
AtkObject* (*g_pizzaGetAccessible)(GtkWidget*) = nullptr;

ReportAccessibility::Impl* OwnerOfDocument(gpointer object) {
  return reinterpret_cast<DocumentObject*>(object)->owner;
}

// The one added is the notice, which counts as a child even while it is not shown: three buttons
// give 4. A document without an owner has none.
gint DocumentChildCount(AtkObject* object) {
  const auto* owner = OwnerOfDocument(object);
  return owner ? static_cast<gint>(owner->children.size()) + 1 : 0;
}

// ATK expects a new reference from ref_child, which the caller releases. With two buttons, index 0
// and 1 give the buttons, 2 the notice and 3 null.
AtkObject* DocumentChild(AtkObject* object, gint index) {
  auto* owner = OwnerOfDocument(object);
  if (!owner || index < 0) return nullptr;
  const auto i = static_cast<std::size_t>(index);
  AtkObject* child = i < owner->children.size() ? owner->children[i]
                     : i == owner->children.size() ? owner->notice
                                                   : nullptr;
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

// The result refers into the owner's report, so it must not be kept across an Update. The static
// empty string gives a document without an owner something to refer to.
const std::string& TextOf(AtkText* text) {
  static const std::string empty;
  const auto* owner = OwnerOfDocument(text);
  return owner ? owner->report.text : empty;
}

// Offsets count characters, not bytes. The caller frees the returned copy with g_free.
gchar* DocumentText(AtkText* text, gint start, gint end) {
  return g_strdup(CharacterRange(TextOf(text), start, end).c_str());
}

gint DocumentCharacterCount(AtkText* text) { return static_cast<gint>(CharacterCount(TextOf(text))); }

gunichar DocumentCharacterAt(AtkText* text, gint offset) {
  // Widened before 1 is added, so that the largest gint does not overflow where long is wider.
  const std::string c = CharacterRange(TextOf(text), offset, static_cast<long>(offset) + 1);
  if (c.empty()) return 0;
  const gunichar u = g_utf8_get_char_validated(c.c_str(), static_cast<gssize>(c.size()));
  // GLib answers -1 for an invalid and -2 for an incomplete sequence; both become U+FFFD, the
  // replacement character.
  return u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2) ? 0xFFFD : u;
}

gint DocumentCaret(AtkText*) { return 0; }

// The common end of both lookups below: they differ only in how the reader names a unit. The span
// found is written to `start` and `end`, and the text between them is returned as a copy for the
// caller to free.
gchar* DocumentUnit(AtkText* text, gint offset, TextUnit unit, gint* start, gint* end) {
  const std::string& t = TextOf(text);
  // A negative offset is taken as 0; cast as it is, it would become a huge position.
  const TextSpan span = UnitAt(t, static_cast<std::size_t>(std::max(offset, 0)), unit);
  *start = static_cast<gint>(span.start);
  *end = static_cast<gint>(span.end);
  return g_strdup(CharacterRange(t, *start, *end).c_str());
}

gchar* DocumentStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
  // Also the answer for a granularity that is not among the cases.
  TextUnit unit = TextUnit::Character;
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR: unit = TextUnit::Character; break;
    case ATK_TEXT_GRANULARITY_WORD: unit = TextUnit::Word; break;
    case ATK_TEXT_GRANULARITY_SENTENCE: unit = TextUnit::Sentence; break;
    case ATK_TEXT_GRANULARITY_LINE: unit = TextUnit::Line; break;
    case ATK_TEXT_GRANULARITY_PARAGRAPH: unit = TextUnit::Paragraph; break;
  }
  return DocumentUnit(text, offset, unit, start, end);
}

// The older form of the request, by boundary. The start and end forms of a boundary are answered
// alike, so WORD_START and WORD_END both give the word at the offset.
gchar* DocumentTextAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  TextUnit unit = TextUnit::Character;
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: unit = TextUnit::Character; break;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: unit = TextUnit::Word; break;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
    case ATK_TEXT_BOUNDARY_SENTENCE_END: unit = TextUnit::Sentence; break;
    case ATK_TEXT_BOUNDARY_LINE_START:
    case ATK_TEXT_BOUNDARY_LINE_END: unit = TextUnit::Line; break;
  }
  return DocumentUnit(text, offset, unit, start, end);
}

gint DocumentSelections(AtkText*) { return 0; }

void DocumentTextInit(gpointer iface, gpointer) {
  auto* t = static_cast<AtkTextIface*>(iface);
  t->get_text = DocumentText;
  t->get_character_count = DocumentCharacterCount;
  t->get_character_at_offset = DocumentCharacterAt;
  t->get_caret_offset = DocumentCaret;
  t->get_text_at_offset = DocumentTextAt;
  t->get_string_at_offset = DocumentStringAt;
  t->get_n_selections = DocumentSelections;
}

void DocumentClassInit(gpointer klass, gpointer) {
  g_documentParent = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  auto* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = DocumentChildCount;
  atk->ref_child = DocumentChild;
}

GType DocumentType() {
  // The static runs the registration on the first call only; GObject refuses a second type of the
  // same name.
  static const GType type = [] {
    GTypeQuery parent{};
    g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &parent);
    GTypeInfo info{};
    // The parent's sizes are asked for at run time, because a type may not be smaller than its
    // parent. If our struct had 64 bytes and the parent reported 80, 80 would be registered. The
    // casts are there because GTypeInfo holds 16-bit sizes.
    info.class_size = static_cast<guint16>(std::max<guint>(sizeof(DocumentClass), parent.class_size));
    info.class_init = DocumentClassInit;
    info.instance_size = static_cast<guint16>(std::max<guint>(sizeof(DocumentObject), parent.instance_size));
    const GType t = g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "QlxReportDocument", &info, GTypeFlags(0));
    const GInterfaceInfo text{DocumentTextInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_TEXT, &text);
    return t;
  }();
  return type;
}

// ---- a button: AtkObject, AtkAction, AtkComponent

Button* AsButton(gpointer object) { return reinterpret_cast<Button*>(object); }

// Unlike ref_child, get_parent gives a borrowed pointer, so no reference is added here.
AtkObject* ButtonParent(AtkObject* object) {
  auto* owner = AsButton(object)->owner;
  return owner ? owner->document : nullptr;
}

// Looked up at each request, since adding or removing a button moves those after it.
gint ButtonIndex(AtkObject* object) {
  auto* owner = AsButton(object)->owner;
  return owner ? owner->IndexOf(AsButton(object)->id) : -1;
}

// Made anew at each request and handed to the caller, who releases it.
AtkStateSet* ButtonStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  const Button* b = AsButton(object);
  // A button that left the report, or whose widget was destroyed, is defunct and has no other
  // state; the lines below need both owner and widget.
  if (!b->owner || !b->owner->widget) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (AtkStateType s : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_FOCUSABLE, ATK_STATE_VISIBLE}) {
    atk_state_set_add_state(set, s);
  }
  const WindowRect r = b->owner->hooks.placeOf ? b->owner->hooks.placeOf(b->id) : WindowRect{};
  const wxSize client = b->owner->window->GetClientSize();
  // Showing means that some part lies in the client area, while visible is set regardless of
  // scrolling. In an area 400 high, a button from 390 to 420 is showing, one from 400 to 430 is
  // not.
  if (gtk_widget_is_visible(b->owner->widget) && r.right > 0 && r.bottom > 0 && r.left < client.x && r.top < client.y) {
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  // The ring alone is not enough: the view must also have the keyboard focus.
  if (b->owner->focused == b->id && b->owner->HasFocus()) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

gboolean ButtonDo(AtkAction* action, gint index) {
  Button* b = AsButton(action);
  // A button has the single action 0. FALSE tells the reader that nothing was started; TRUE means
  // that the press is queued, not that it has run.
  if (index != 0 || !b->owner || !b->owner->EntryOf(b->id)) return FALSE;
  b->owner->Press(b->id);
  return TRUE;
}
gint ButtonActions(AtkAction*) { return 1; }
const gchar* ButtonActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }
const gchar* ButtonActionDescription(AtkAction* action, gint index) {
  // The button's name serves as the description, as it already says what the action does.
  return index == 0 ? atk_object_get_name(ATK_OBJECT(action)) : nullptr;
}
const gchar* ButtonKeys(AtkAction*, gint index) { return index == 0 ? "Return" : nullptr; }

void ButtonActionInit(gpointer iface, gpointer) {
  auto* a = static_cast<AtkActionIface*>(iface);
  a->do_action = ButtonDo;
  a->get_n_actions = ButtonActions;
  a->get_name = ButtonActionName;
  a->get_description = ButtonActionDescription;
  a->get_keybinding = ButtonKeys;
}

// -1 is what ATK uses for unknown, and it stays when the button has no owner or Extents fails
// without writing.
void ButtonExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  *x = *y = *w = *h = -1;
  const Button* b = AsButton(component);
  if (b->owner) b->owner->Extents(b->id, type, x, y, w, h);
}

// FALSE tells the reader that the focus was not moved.
gboolean ButtonGrabFocus(AtkComponent*) { return FALSE; }

void ButtonComponentInit(gpointer iface, gpointer) {
  auto* c = static_cast<AtkComponentIface*>(iface);
  c->get_extents = ButtonExtents;
  c->grab_focus = ButtonGrabFocus;
}

void ButtonClassInit(gpointer klass, gpointer) {
  auto* atk = ATK_OBJECT_CLASS(klass);
  atk->get_parent = ButtonParent;
  atk->get_index_in_parent = ButtonIndex;
  atk->ref_state_set = ButtonStates;
}

GType ButtonType() {
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(ButtonClass);
    info.class_init = ButtonClassInit;
    info.instance_size = sizeof(Button);
    const GType t = g_type_register_static(ATK_TYPE_OBJECT, "QlxReportButton", &info, GTypeFlags(0));
    const GInterfaceInfo action{ButtonActionInit, nullptr, nullptr};
    const GInterfaceInfo component{ButtonComponentInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    return t;
  }();
  return type;
}

// ---- the notice

AtkObject* NoticeParent(AtkObject* object) {
  auto* owner = reinterpret_cast<Notice*>(object)->owner;
  return owner ? owner->document : nullptr;
}

// One past the last button, in agreement with DocumentChild: with three buttons the notice has
// index 3.
gint NoticeIndex(AtkObject* object) {
  auto* owner = reinterpret_cast<Notice*>(object)->owner;
  return owner ? static_cast<gint>(owner->children.size()) : -1;
}

// A notice not shown yet has an empty set, which is different from defunct: it is alive and may be
// shown later.
AtkStateSet* NoticeStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  auto* owner = reinterpret_cast<Notice*>(object)->owner;
  if (!owner || !owner->widget) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
  } else if (owner->noticeShown) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  return set;
}

// The caller frees the list with its names and values, so each string is a copy of its own and not
// a literal.
AtkAttributeSet* NoticeAttributes(AtkObject*) {
  // Read out when it changes, without taking the focus.
  auto* live = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  live->name = g_strdup("live");
  live->value = g_strdup("polite");
  return g_slist_append(nullptr, live);
}

void NoticeClassInit(gpointer klass, gpointer) {
  auto* atk = ATK_OBJECT_CLASS(klass);
  atk->get_parent = NoticeParent;
  atk->get_index_in_parent = NoticeIndex;
  atk->ref_state_set = NoticeStates;
  atk->get_attributes = NoticeAttributes;
}

GType NoticeType() {
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(NoticeClass);
    info.class_init = NoticeClassInit;
    info.instance_size = sizeof(Notice);
    return g_type_register_static(ATK_TYPE_OBJECT, "QlxReportVerdict", &info, GTypeFlags(0));
  }();
  return type;
}

// ---- the widget's side

AtkObject* ReportGetAccessible(GtkWidget* widget) {
  // The mark is looked up on each request, so once Detach has cleared it the widget gets the
  // class's ordinary object again.
  if (auto* owner = static_cast<ReportAccessibility::Impl*>(g_object_get_qdata(G_OBJECT(widget), OwnerQuark()))) {
    return owner->Document();
  }
  return g_pizzaGetAccessible(widget);
}

// Chains the class's get_accessible, once for the whole run.
void HookClassOf(GtkWidget* widget) {
  auto* klass = GTK_WIDGET_GET_CLASS(widget);
  // The class is shared by its widgets, so a second report view finds it hooked already. Without
  // this return our own function would be saved as the one to fall back on, and
  // ReportGetAccessible would call itself without end.
  if (klass->get_accessible == ReportGetAccessible) return;
  g_pizzaGetAccessible = klass->get_accessible;
  klass->get_accessible = ReportGetAccessible;
}

// Runs when GTK destroys the widget while Impl still lives, so that nothing goes on using the dead
// pointer.
void OnWidgetDestroyed(GtkWidget*, gpointer data) {
  auto* owner = static_cast<ReportAccessibility::Impl*>(data);
  owner->Detach();
}

// Writes only what differs, since setting a property notifies readers even when the text is the
// same. A null old text counts as different, so an empty text is still set the first time.
void SetText(AtkObject* object, const std::string& name, const std::string& description) {
  const char* oldName = atk_object_get_name(object);
  if (!oldName || name != oldName) atk_object_set_name(object, name.c_str());
  const char* oldDescription = atk_object_get_description(object);
  if (!oldDescription || description != oldDescription) atk_object_set_description(object, description.c_str());
}

}  // namespace

// The caller receives the one reference and keeps it in `children`. The button's entry has to be
// in `report.buttons` beforehand, or the object is left without role and name.
AtkObject* ReportAccessibility::Impl::NewButton(ButtonId id) {
  auto* b = static_cast<Button*>(g_object_new(ButtonType(), nullptr));
  b->owner = this;
  b->id = id;
  AtkObject* object = ATK_OBJECT(b);
  if (const AccessibleButton* entry = EntryOf(id)) {
    atk_object_set_role(object, AtkRoleOf(entry->role));
    SetText(object, entry->name, entry->description);
  }
  return object;
}

// Makes the whole tree on the first request and gives the same document afterwards. If the widget
// went before anyone asked, the answer is null.
AtkObject* ReportAccessibility::Impl::Document() {
  if (document || !widget) return document;
  auto* d = static_cast<DocumentObject*>(g_object_new(DocumentType(), "widget", widget, nullptr));
  d->owner = this;
  // Stored before the rest is set up, so a nested request gets this object and not a second one.
  document = ATK_OBJECT(d);
  atk_object_initialize(document, widget);
  atk_object_set_role(document, AtkRoleOf(report.role));
  SetText(document, report.name, report.verdict);
  // Follows the order of `report.buttons`, which starts the two lists off in parallel.
  for (const AccessibleButton& b : report.buttons) children.push_back(NewButton(b.id));
  auto* n = static_cast<Notice*>(g_object_new(NoticeType(), nullptr));
  n->owner = this;
  notice = ATK_OBJECT(n);
  atk_object_set_role(notice, AtkRoleOf(report.verdictRole));
  SetText(notice, report.verdict, "");
  if (untold && wxTheApp) {
    // Not inside the reader's request that made the document.
    wxTheApp->CallAfter([alive = alive, this] {
      // Tested again, because an Update between the request and this call may have told the
      // verdict already, and Announce clears the flag.
      if (*alive && untold) Announce();
    });
  }
  return document;
}

// Returns false and leaves the results untouched when the widget is gone, there is no hook for
// places, or the button is not in the report.
bool ReportAccessibility::Impl::Extents(ButtonId id, AtkCoordType type, int* x, int* y, int* w, int* h) const {
  if (!widget || !hooks.placeOf || !EntryOf(id)) return false;
  const WindowRect r = hooks.placeOf(id);
  // Works from screen pixels and then takes off the origin asked for. A button at client (10, 20)
  // in an area at screen (100, 200) is at (110, 220); in a toplevel window at (90, 150) it is at
  // (20, 70), and relative to the document at (10, 20) again.
  const wxPoint screen = window->ClientToScreen(wxPoint(r.left, r.top));
  int originX = 0, originY = 0;
  if (type == ATK_XY_WINDOW) {
    GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    // A toplevel without a GDK window yet leaves the origin at 0, so the result is then in screen
    // pixels.
    if (top) gdk_window_get_origin(top, &originX, &originY);
  } else if (type == ATK_XY_PARENT) {
    const wxPoint client = window->ClientToScreen(wxPoint(0, 0));
    originX = client.x;
    originY = client.y;
  }
  *x = screen.x - originX;
  *y = screen.y - originY;
  *w = r.right - r.left;
  *h = r.bottom - r.top;
  return true;
}

// Tells the current verdict in two ways: by showing the notice and, where the signal exists, by an
// announcement from the document. An empty verdict is not told.
void ReportAccessibility::Impl::Announce() {
  untold = false;
  if (!document || report.verdict.empty()) return;
  // The notice shows the verdict anew.
  if (noticeShown) {
    // Hidden first, so that showing it is a real change of state; a notice that merely stayed
    // shown would give a reader nothing to react to.
    noticeShown = false;
    atk_object_notify_state_change(notice, ATK_STATE_SHOWING, FALSE);
  }
  // The text is set while the notice is hidden, so a reader that reacts to the showing finds the
  // new verdict.
  SetText(notice, report.verdict, "");
  noticeShown = true;
  atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
  // And told as an announcement where ATK has them (2.46 and later).
  static const bool canAnnounce = g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0;
  if (canAnnounce) g_signal_emit_by_name(document, "announcement", report.verdict.c_str());
}

// Cuts the tie to the widget but keeps the ATK objects, which Impl still holds. Both the destroy
// signal and the destructor come here; whichever is second finds `widget` null and does nothing.
void ReportAccessibility::Impl::Detach() {
  if (widget) {
    if (destroyHandler) g_signal_handler_disconnect(widget, destroyHandler);
    g_object_set_qdata(G_OBJECT(widget), OwnerQuark(), nullptr);
    // GTK's part of the document has its own pointer to the widget, which must go as well.
    if (document) gtk_accessible_set_widget(GTK_ACCESSIBLE(document), nullptr);
    widget = nullptr;
    destroyHandler = 0;
  }
}

ReportAccessibility::ReportAccessibility(wxWindow* window, Hooks hooks) : impl_(std::make_unique<Impl>()) {
  impl_->window = window;
  impl_->hooks = std::move(hooks);
  // The client area's widget, the one that takes the keyboard focus.
  GtkWidget* widget = window ? window->m_wxwindow : nullptr;
  // Without a client widget there is nothing to hook, and the object only stores reports.
  if (!widget) return;
  impl_->widget = widget;
  HookClassOf(widget);
  // The hook on the class has an effect only for a widget with this mark, so both are needed.
  g_object_set_qdata(G_OBJECT(widget), OwnerQuark(), impl_.get());
  impl_->destroyHandler = g_signal_connect(widget, "destroy", G_CALLBACK(OnWidgetDestroyed), impl_.get());
}

// The flag goes first, so presses and announcements still queued do nothing. Then each object
// loses its owner before our reference is dropped: a reader may hold one of its own and call the
// object later, and it must not reach the freed Impl.
ReportAccessibility::~ReportAccessibility() {
  *impl_->alive = false;
  impl_->Detach();
  for (AtkObject* child : impl_->children) {
    AsButton(child)->owner = nullptr;
    g_object_unref(child);
  }
  if (impl_->notice) {
    reinterpret_cast<Notice*>(impl_->notice)->owner = nullptr;
    g_object_unref(impl_->notice);
  }
  if (impl_->document) {
    reinterpret_cast<DocumentObject*>(impl_->document)->owner = nullptr;
    g_object_unref(impl_->document);
  }
}

// Brings the shown report to the new one in steps, changing the data before each signal, so that a
// reader that asks back from a signal handler gets what it was just told.
void ReportAccessibility::Update(AccessibleReport report, bool announce) {
  Impl& s = *impl_;
  // A report rebuilt as it was (after a dialog that changed nothing) is not
  // told again.
  announce = announce && report.text != s.report.text;
  if (!s.document) {  // nobody asked yet: told when first asked
    s.report = std::move(report);
    // A verdict still waiting stays so, even if this call does not announce: an update with
    // `announce` followed by one without leaves the flag set.
    s.untold = s.untold || (announce && !s.report.verdict.empty());
    // A button that is no longer in the report cannot keep the focus.
    if (s.focused != kButtonCount && !s.EntryOf(s.focused)) s.focused = kButtonCount;
    return;
  }
  // The text, all of it replaced.
  if (report.text != s.report.text) {
    // A copy, because the stored text is emptied before the signal that carries the old one. In
    // that moment a reader finds 0 characters, as the removal says, and the insertion then adds
    // the new text.
    const std::string old = s.report.text;
    const gint oldCount = static_cast<gint>(CharacterCount(old));
    s.report.text.clear();
    if (oldCount > 0) g_signal_emit_by_name(s.document, "text-remove::system", 0, oldCount, old.c_str());
    s.report.text = report.text;
    // The signals count characters: an accented letter of two bytes counts as 1.
    const gint newCount = static_cast<gint>(CharacterCount(report.text));
    if (newCount > 0) g_signal_emit_by_name(s.document, "text-insert::system", 0, newCount, report.text.c_str());
  }
  // The buttons: those that stay keep their objects.
  const std::vector<AccessibleEdit> edits = EditsBetween(s.report, report);
  AccessibleReport before = std::move(s.report);
  s.report.role = report.role;
  s.report.verdictRole = report.verdictRole;
  s.report.name = report.name;
  s.report.text = report.text;
  s.report.verdict = report.verdict;
  // The buttons start from the old list, while the other fields are already new; the loop then
  // changes this list and `children` together.
  s.report.buttons = before.buttons;
  // Each index is used on the list as the earlier steps left it. To replace the first of three
  // buttons, Remove 0 leaves two and Add 0 puts the new one in front of them.
  for (const AccessibleEdit& e : edits) {
    switch (e.kind) {
      case AccessibleEdit::Remove: {
        AtkObject* child = s.children[e.index];
        s.children.erase(s.children.begin() + static_cast<long>(e.index));
        s.report.buttons.erase(s.report.buttons.begin() + static_cast<long>(e.index));
        if (s.focused == e.id) s.focused = kButtonCount;
        // The child has left both lists but still has its owner and our reference, so handlers can
        // use it. Only afterwards is it cut off and released.
        g_signal_emit_by_name(s.document, "children-changed::remove", static_cast<guint>(e.index), child);
        AsButton(child)->owner = nullptr;
        g_object_unref(child);
        break;
      }
      case AccessibleEdit::Add: {
        // The entry goes in before the object is made, because NewButton takes role, name and
        // description from it.
        s.report.buttons.insert(s.report.buttons.begin() + static_cast<long>(e.index), report.buttons[e.index]);
        AtkObject* child = s.NewButton(e.id);
        s.children.insert(s.children.begin() + static_cast<long>(e.index), child);
        g_signal_emit_by_name(s.document, "children-changed::add", static_cast<guint>(e.index), child);
        break;
      }
      case AccessibleEdit::Update: {
        s.report.buttons[e.index] = report.buttons[e.index];
        SetText(s.children[e.index], report.buttons[e.index].name, report.buttons[e.index].description);
        // A button that stays may have moved with the new report, so its place on the screen is
        // told again; if Extents fails, no signal is sent.
        AtkRectangle r{};
        if (s.Extents(e.id, ATK_XY_SCREEN, &r.x, &r.y, &r.width, &r.height)) {
          g_signal_emit_by_name(s.children[e.index], "bounds-changed", &r);
        }
        break;
      }
    }
  }
  SetText(s.document, s.report.name, s.report.verdict);
  g_signal_emit_by_name(s.document, "visible-data-changed");
  // Comes after the text and buttons are in place, so a reader that looks around on hearing the
  // verdict meets the new report.
  if (announce) s.Announce();
  // Last, as the ring may now be on a button that was just added, or on none.
  FocusMoved();
}

void ReportAccessibility::FocusMoved() {
  Impl& s = *impl_;
  ButtonId now = s.hooks.focused ? s.hooks.focused() : kButtonCount;
  // A button that is not in the report counts as none.
  if (!s.EntryOf(now)) now = kButtonCount;
  if (now == s.focused) return;
  AtkObject* before = s.ChildOf(s.focused);
  s.focused = now;
  // The new button is stored in any case, since ButtonStates answers from it, but a change is told
  // only while the view has the keyboard focus.
  if (!s.document || !s.HasFocus()) return;
  // The old button loses the state before the new one gets it, so a reader does not hear of two
  // focused at once.
  if (before) atk_object_notify_state_change(before, ATK_STATE_FOCUSED, FALSE);
  if (AtkObject* child = s.ChildOf(now)) {
    atk_object_notify_state_change(child, ATK_STATE_FOCUSED, TRUE);
    // The keyboard focus itself stays on the view's widget, so this signal says which child stands
    // for it.
    g_signal_emit_by_name(s.document, "active-descendant-changed", child);
  } else {
    // Back on the document itself.
    atk_object_notify_state_change(s.document, ATK_STATE_FOCUSED, TRUE);
  }
}

// The reference stays valid as long as this object does, but the next Update changes what it
// shows.
const AccessibleReport& ReportAccessibility::shown() const { return impl_->report; }

}  // namespace qlx
