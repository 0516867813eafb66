/*
 * Sets names, descriptions and roles on the ATK objects that GTK keeps for a control's widgets, so
 * no object of our own is needed here. Both public functions find the widgets behind a wxWidgets
 * control and hand each one to NameWidget, which passes over null widgets and missing objects.
 */
#include "verifier/gui/accessible/accessible_names.h"

#include <gtk/gtk.h>

namespace qlx {

namespace {

void NameWidget(GtkWidget* widget, const wxString& name, const wxString& description, AccessibleKind kind) {
  if (!widget) return;
  AtkObject* object = gtk_widget_get_accessible(widget);
  if (!object) return;
  const wxScopedCharBuffer utf8 = name.utf8_str();
  // A name given again unchanged is not set, so it causes no needless change notice; a null name
  // counts as empty.
  if (name != wxString::FromUTF8(atk_object_get_name(object) ? atk_object_get_name(object) : "")) {
    atk_object_set_name(object, utf8.data());
  }
  if (!description.empty()) atk_object_set_description(object, description.utf8_str().data());
  switch (kind) {
    case AccessibleKind::AsIs: break;
    case AccessibleKind::Picture: atk_object_set_role(object, ATK_ROLE_IMAGE); break;
    case AccessibleKind::List: atk_object_set_role(object, ATK_ROLE_LIST); break;
    case AccessibleKind::StatusBar: atk_object_set_role(object, ATK_ROLE_STATUSBAR); break;
  }
}

}  // namespace

void NameForAssistiveTechnology(wxWindow* control, const wxString& name, const wxString& description,
                                AccessibleKind kind) {
  if (!control) return;
  // The outer widget (a scrolled window around a multi-line text) and the
  // one that takes the focus, where they differ.
  GtkWidget* outer = control->m_widget;
  GtkWidget* inner = control->GetConnectWidget();
  NameWidget(outer, name, description, kind);
  // The status bar role stays on the outer widget alone, so that a reader does not meet one status
  // bar inside another.
  if (inner && inner != outer) NameWidget(inner, name, description, kind == AccessibleKind::StatusBar ? AccessibleKind::AsIs : kind);
}

void NameToolbarTools(wxToolBar* toolbar) {
  if (!toolbar) return;
  GtkToolbar* bar = toolbar->GTKGetToolbar();
  if (!bar) return;
  const int count = static_cast<int>(toolbar->GetToolsCount());
  for (int pos = 0; pos < count; ++pos) {
    const wxToolBarToolBase* tool = toolbar->GetToolByPos(pos);
    // One position serves both lists, so item N in GTK has to be tool N in wxWidgets, separators
    // counted.
    GtkToolItem* item = gtk_toolbar_get_nth_item(bar, pos);
    if (!tool || !item) continue;
    const wxString name = tool->GetShortHelp().empty() ? tool->GetLabel() : tool->GetShortHelp();
    // The item, and the button inside it that a screen reader lands on.
    NameWidget(GTK_WIDGET(item), name, tool->GetLongHelp(), AccessibleKind::AsIs);
    if (GtkWidget* button = gtk_bin_get_child(GTK_BIN(item))) NameWidget(button, name, tool->GetLongHelp(), AccessibleKind::AsIs);
  }
}

}  // namespace qlx
