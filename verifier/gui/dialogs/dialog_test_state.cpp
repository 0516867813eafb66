/*
 * Turns what a dialog shows into key=value text and puts it in a file beside the path named by
 * QLX_TEST_STATE_FILE. Each Shown reads the live controls, builds the text from Header,
 * ControlLine and lines of its own, and hands it to Write, which drops a text equal to the last
 * one. Repeated calls, as at idle time, therefore cost no disk writes while nothing changes. When
 * the variable is unset, the public calls return before they touch a control.
 */
#include "verifier/gui/dialogs/dialog_test_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "verifier/gui/dialogs/trusted_list_window.h"
#include "verifier/gui/dialogs/certificate_viewer_window.h"
#include "verifier/gui/dialogs/unzip_window.h"

namespace qlx {
namespace {

// An empty value counts as unset, so null is the single sign that the state is off. The
// environment is asked again on each call.
const char* StatePath() {
  const char* p = std::getenv("QLX_TEST_STATE_FILE");
  return p && *p ? p : nullptr;
}

// Keeps a text on one line of the file. The backslash is doubled so that a line break, written \n,
// differs from a typed backslash and n, written \\n. Commas pass through unchanged, so a reader
// has to split a control line at its first six commas and take the rest as the text.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// wxRect's right and bottom are the last pixels inside it, so one is added to give edges just
// outside: left 10 and width 5 have GetRight() 14 and are written as 10 and 15.
std::string Rect(const wxRect& r) {
  return std::to_string(r.GetLeft()) + "," + std::to_string(r.GetTop()) + "," + std::to_string(r.GetRight() + 1) +
         "," + std::to_string(r.GetBottom() + 1);
}

// What a control shows: a text control's text, else its label.
std::string TextOf(wxWindow* w) {
  if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return Utf8(t->GetValue());
  if (auto* s = dynamic_cast<wxStaticText*>(w)) return Utf8(s->GetLabel());
  return Utf8(w->GetLabel());
}

// A null control gives no line at all, so callers can pass on what a dialog's lookup returned.
std::string ControlLine(int id, wxWindow* w) {
  if (!w) return "";
  return "control=" + std::to_string(id) + "," + Rect(w->GetScreenRect()) + "," + (w->IsEnabled() ? "1" : "0") +
         "," + Escape(TextOf(w)) + "\n";
}

void Write(const std::string& text) {
  const char* path = StatePath();
  if (!path) return;
  // One text is remembered for all the dialogs together. Once Closed has written its text, a
  // dialog that opens again with the same contents differs from `last` and is written anew.
  static std::string last;
  if (text == last) return;
  last = text;
  // The text is finished and closed under a temporary name before the rename, so that a test
  // polling the target does not meet a file still being written.
  const std::string target = std::string(path) + ".dialog", temporary = target + ".tmp";
  if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::rename(temporary.c_str(), target.c_str());
  }
}

std::string Header(const char* name, wxDialog& dialog) {
  return std::string("dialog=") + name + "\nopen=1\ntitle=" + Escape(Utf8(dialog.GetTitle())) + "\n";
}

}  // namespace

bool DialogTestState::active() { return StatePath() != nullptr; }

void DialogTestState::Shown(CTrustedListDialog& dialog) {
  if (!active()) return;
  std::string s = Header("trustedList", dialog);
  const int ids[] = {kIdTrustListOk, kIdTrustListCancel, kIdTrustListDelete, kIdTrustListUndelete, kIdTrustListHelp};
  wxWindow* focus = wxWindow::FindFocus();
  int focusId = 0, defaultId = 0;
  for (int id : ids) {
    wxButton* b = dialog.ButtonOf(id);
    s += ControlLine(id, b);
    if (b == focus) focusId = id;
    if (b == dialog.GetDefaultItem()) defaultId = id;
  }
  wxListCtrl* list = dialog.list();
  s += ControlLine(kIdTrustListControl, list);
  // In wxWidgets' generic list the focus sits on an inner child window, not on the list control
  // itself, so a focused child counts as the list too.
  if (focus == list || (focus && focus->GetParent() == list)) focusId = kIdTrustListControl;
  s += "focus=" + std::to_string(focusId) + "\ndefault=" + std::to_string(defaultId) + "\n";
  s += "columns=" + std::to_string(list->GetColumnWidth(0)) + "," + std::to_string(list->GetColumnWidth(1)) + "," +
       std::to_string(dialog.idColumnWidth()) + "\n";
  wxListItem title;
  title.SetMask(wxLIST_MASK_TEXT);
  std::string titles;
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    list->GetColumn(c, title);
    titles += (c ? "|" : "") + Utf8(title.GetText());
  }
  s += "columnTitles=" + titles + "\n";
  for (long i = 0; i < list->GetItemCount(); ++i) {
    wxListItem item;
    item.SetId(i);
    item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_STATE | wxLIST_MASK_TEXT);
    // GetItem need report just the states named in this mask, so the selected bit has to be asked
    // for here to be read below.
    item.SetStateMask(wxLIST_STATE_SELECTED);
    list->GetItem(item);
    wxRect r;
    list->GetItemRect(i, r);
    // GetItemRect answers in the list's client coordinates. Moving the position is enough, as the
    // size stays the same, and the row then compares directly with the control rectangles.
    r.SetPosition(list->ClientToScreen(r.GetPosition()));
    s += "row=" + std::to_string(i) + "," + std::to_string(item.GetImage()) + "," +
         ((item.GetState() & wxLIST_STATE_SELECTED) ? "1" : "0") + "," + Rect(r) + "," + Escape(Utf8(item.GetText())) +
         "," + Escape(Utf8(list->GetItemText(i, 1))) + "\n";
  }
  Write(s);
}

void DialogTestState::Shown(CCertificateViewerDialog& dialog) {
  if (!active()) return;
  std::string s = Header("certificateViewer", dialog);
  const int ids[] = {kIdIssuedBy,         kIdSerialNo,     kIdOnDate,        kIdCertValidity,   kIdIssuerIdValidity,
                     kIdStatement,        kIdTrustIcon,    kIdTrustLine,     kIdCertificateNumber, kIdPresentTime,
                     kIdViewerExit,       kIdViewerHelp,   kIdDeleteIssuer,  kIdPrevious,       kIdNext,
                     kIdAddIssuer,        kIdLookup};
  for (int id : ids) s += ControlLine(id, dialog.ControlOf(id));
  // ControlIdOf turns a window into its id, so this overload needs no comparison inside the loop
  // as the other two do.
  s += "focus=" + std::to_string(dialog.ControlIdOf(wxWindow::FindFocus())) + "\n";
  s += "default=" + std::to_string(dialog.ControlIdOf(dialog.GetDefaultItem())) + "\n";
  s += "bitmap=" + std::to_string(dialog.shownBitmap()) + "\n";
  Write(s);
}

void DialogTestState::Shown(CUnzipDialog& dialog) {
  if (!active()) return;
  std::string s = Header("unzip", dialog);
  const int ids[] = {kIdBrowseButton, kIdTargetFolderBox, kIdOverwriteBox, kIdUnzipButton,
                     kIdExitButton,   kIdMessagesBox,     kIdStatusText};
  wxWindow* focus = wxWindow::FindFocus();
  int focusId = 0, defaultId = 0;
  for (int id : ids) {
    wxWindow* w = dialog.ControlOf(id);
    s += ControlLine(id, w);
    if (w == focus) focusId = id;
    if (w && w == dialog.GetDefaultItem()) defaultId = id;
  }
  s += "focus=" + std::to_string(focusId) + "\ndefault=" + std::to_string(defaultId) + "\n";
  // These lines repeat texts of the control lines under names of their own. The controls read from
  // here on must exist, whereas ControlLine above passes over a missing one.
  s += "messages=" + Escape(TextOf(dialog.ControlOf(kIdMessagesBox))) + "\n";
  s += "status=" + Escape(TextOf(dialog.ControlOf(kIdStatusText))) + "\n";
  s += "folder=" + Escape(TextOf(dialog.ControlOf(kIdTargetFolderBox))) + "\n";
  auto* box = static_cast<wxCheckBox*>(dialog.ControlOf(kIdOverwriteBox));
  s += std::string("overwrite=") + (box->GetValue() ? "1" : "0") + "\n";
  Write(s);
}

// Takes a name and not the window, so it can run when the dialog is already gone. The name has to
// be the one Shown gave to Header, such as "unzip", for a reader to match the two.
void DialogTestState::Closed(const char* name) {
  if (!active()) return;
  Write(std::string("dialog=") + name + "\nopen=0\n");
}

}  // namespace qlx
