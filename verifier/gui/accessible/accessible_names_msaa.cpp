#include "verifier/gui/accessible/accessible_names.h"

#include <wx/access.h>

namespace qlx {

// ---- Windows: names through MSAA
//
// A control keeps the system's own accessible object for all it tells; ours
// only answers for what the system leaves empty (the name, a description, a
// role) and passes everything else on (wxACC_NOT_IMPLEMENTED makes
// wxWidgets ask the system's object).

namespace {

wxAccRole MsaaRoleOf(AccessibleKind kind) {
  switch (kind) {
    case AccessibleKind::AsIs: return wxROLE_NONE;
    case AccessibleKind::Picture: return wxROLE_SYSTEM_GRAPHIC;
    case AccessibleKind::List: return wxROLE_SYSTEM_LIST;
    case AccessibleKind::StatusBar: return wxROLE_SYSTEM_STATUSBAR;
  }
  return wxROLE_NONE;
}

class NamedObject : public wxAccessible {
 public:
  NamedObject(wxWindow* window, const wxString& name, const wxString& description, AccessibleKind kind)
      : wxAccessible(window), name_(name), description_(description), role_(MsaaRoleOf(kind)) {}
  void Set(const wxString& name, const wxString& description) {
    name_ = name;
    if (!description.empty()) description_ = description;
  }

  wxAccStatus GetName(int childId, wxString* name) override {
    if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *name = name_;
    return wxACC_OK;
  }
  wxAccStatus GetDescription(int childId, wxString* description) override {
    if (childId != wxACC_SELF || description_.empty()) return wxACC_NOT_IMPLEMENTED;
    *description = description_;
    return wxACC_OK;
  }
  wxAccStatus GetRole(int childId, wxAccRole* role) override {
    if (childId != wxACC_SELF || role_ == wxROLE_NONE) return wxACC_NOT_IMPLEMENTED;
    *role = role_;
    return wxACC_OK;
  }

 private:
  wxString name_, description_;
  wxAccRole role_;
};

// A toolbar's tools are the system's children 1 to N, in their order; a
// tool of a picture alone has no name there.
class ToolbarObject : public wxAccessible {
 public:
  explicit ToolbarObject(wxToolBar* toolbar) : wxAccessible(toolbar), toolbar_(toolbar) {}

  wxAccStatus GetName(int childId, wxString* name) override {
    const wxToolBarToolBase* tool = childId >= 1 ? toolbar_->GetToolByPos(childId - 1) : nullptr;
    if (!tool || tool->IsSeparator()) return wxACC_NOT_IMPLEMENTED;
    *name = tool->GetShortHelp().empty() ? tool->GetLabel() : tool->GetShortHelp();
    return wxACC_OK;
  }
  wxAccStatus GetDescription(int childId, wxString* description) override {
    const wxToolBarToolBase* tool = childId >= 1 ? toolbar_->GetToolByPos(childId - 1) : nullptr;
    if (!tool || tool->GetLongHelp().empty()) return wxACC_NOT_IMPLEMENTED;
    *description = tool->GetLongHelp();
    return wxACC_OK;
  }

 private:
  wxToolBar* toolbar_;
};

}  // namespace

void NameForAssistiveTechnology(wxWindow* control, const wxString& name, const wxString& description,
                                AccessibleKind kind) {
  if (!control) return;
  // A name given again (the status bar's text) updates the object it has.
  if (auto* named = dynamic_cast<NamedObject*>(control->GetAccessible())) {
    named->Set(name, description);
    wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_NAMECHANGE, control, wxOBJID_CLIENT, wxACC_SELF);
    return;
  }
  control->SetAccessible(new NamedObject(control, name, description, kind));
}

void NameToolbarTools(wxToolBar* toolbar) {
  if (toolbar && !dynamic_cast<ToolbarObject*>(toolbar->GetAccessible())) toolbar->SetAccessible(new ToolbarObject(toolbar));
}

}  // namespace qlx
