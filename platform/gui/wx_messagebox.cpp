#include "platform/gui/wx_messagebox.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which declares its base class.
#include <wx/generic/msgdlgg.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/gui/wx_text.h"
#include "platform/messagebox.h"

namespace qlx::platform {
namespace {

// An application object with nothing to do but host the dialogs.
class BoxHostApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

int g_argc = 0;
char** g_argv = nullptr;
enum class ToolkitState { NotStarted, Running, Unavailable };
ToolkitState g_state = ToolkitState::NotStarted;
bool g_startsToolkit = false;

bool EnsureToolkit() {
  if (!g_startsToolkit) return wxTheApp != nullptr;
  if (g_state == ToolkitState::NotStarted) {
    g_state = ToolkitState::Unavailable;
    // Without a display GTK cannot start; do not even try.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x && *x) || (wayland && *wayland)) {
      wxApp::SetInstance(new BoxHostApp);
      // A failed start has already undone itself (cleaning up again would
      // crash inside GTK).
      if (wxEntryStart(g_argc, g_argv)) {
        g_state = ToolkitState::Running;
        if (!wxTheApp || !wxTheApp->CallOnInit()) {
          wxEntryCleanup();
          g_state = ToolkitState::Unavailable;
        }
      }
    }
  }
  return g_state == ToolkitState::Running;
}

long IconStyle(MbIcon icon) {
  switch (icon) {
    case MbIcon::None: return 0;  // the generic box takes wxICON_NONE for an icon to find
    case MbIcon::Information: return wxICON_INFORMATION;
    case MbIcon::Warning: return wxICON_WARNING;
    case MbIcon::Error: return wxICON_ERROR;
    case MbIcon::Question: return wxICON_QUESTION;
  }
  return wxICON_NONE;
}

// The window a box belongs to: the one holding the focus (a dialog when one
// is open), else the main window.
wxWindow* Owner() {
  if (wxWindow* focus = wxWindow::FindFocus()) {
    if (wxWindow* top = wxGetTopLevelParent(focus); top && top->IsShown()) return top;
  }
  if (wxTheApp) {
    if (wxWindow* top = wxTheApp->GetTopWindow(); top && top->IsShown()) return top;
  }
  return nullptr;
}

MbAnswer ShowDialog(const MessageBoxRequest& r) {
  const std::vector<MbAnswer> buttons = ButtonsOf(r.buttons);
  const MbAnswer def = DefaultAnswer(r);
  // wxMessageDialog has OK/Cancel and Yes/No/Cancel; the other sets reuse
  // those buttons under their own labels.
  long style = IconStyle(r.icon) | wxCENTRE;
  switch (r.buttons) {
    case MbButtons::Ok: style |= wxOK; break;
    case MbButtons::OkCancel:
    case MbButtons::RetryCancel: style |= wxOK | wxCANCEL; break;
    case MbButtons::YesNo: style |= wxYES_NO; break;
    case MbButtons::YesNoCancel:
    case MbButtons::AbortRetryIgnore: style |= wxYES_NO | wxCANCEL; break;
  }
  const std::size_t defIndex =
      static_cast<std::size_t>(std::find(buttons.begin(), buttons.end(), def) - buttons.begin());
  const bool twoOf = buttons.size() == 2;
  if (defIndex == 1 && twoOf) style |= (style & wxYES_NO) ? wxNO_DEFAULT : wxCANCEL_DEFAULT;
  if (defIndex == 1 && !twoOf) style |= wxNO_DEFAULT;
  if (defIndex == 2) style |= wxCANCEL_DEFAULT;

  // GTK's own message dialog shows no icon and has no title bar (its title
  // is never seen), so the toolkit's generic one is used: it shows the
  // icon asked for, and the title stands both in its title bar and, as the
  // heading above the text, where a desktop hides a modal dialog's title bar.
  const bool heading = !r.title.empty();
  wxGenericMessageDialog dlg(Owner(), ToWx(heading ? r.title : r.text), ToWx(r.title), style);
  if (heading) dlg.SetExtendedMessage(ToWx(r.text));
  // Its own labels for every set: only with them does the generic box make
  // Cancel the default button when asked to.
  switch (r.buttons) {
    case MbButtons::Ok: dlg.SetOKLabel(wxID_OK); break;
    case MbButtons::OkCancel: dlg.SetOKCancelLabels(wxID_OK, wxID_CANCEL); break;
    case MbButtons::RetryCancel: dlg.SetOKCancelLabels("&Retry", wxID_CANCEL); break;
    case MbButtons::YesNo: dlg.SetYesNoLabels(wxID_YES, wxID_NO); break;
    case MbButtons::YesNoCancel: dlg.SetYesNoCancelLabels(wxID_YES, wxID_NO, wxID_CANCEL); break;
    case MbButtons::AbortRetryIgnore: dlg.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore"); break;
  }

  const int id = dlg.ShowModal();
  // Closing the window counts as the box's cancelling button, or as its
  // default when it has none.
  switch (id) {
    case wxID_OK: return buttons.front();
    case wxID_YES: return buttons.front();
    case wxID_NO: return buttons[1];
    case wxID_CANCEL:
      if (buttons.size() == 3) return buttons[2];
      if (buttons.size() == 2 && buttons[1] == MbAnswer::Cancel) return MbAnswer::Cancel;
      return def;
    default: return def;
  }
}

MbAnswer WxMessageBox(const MessageBoxRequest& r) {
  if (!EnsureToolkit()) {
    // No toolkit: the platform's own way, which prints the box and answers
    // its default button.
    SetMessageBoxImpl(nullptr);
    const MbAnswer answer = MessageBox(r.text, r.title, r.buttons, r.icon, r.defaultButton);
    SetMessageBoxImpl(WxMessageBox);
    return answer;
  }
  return ShowDialog(r);
}

}  // namespace

void InstallWxMessageBox() {
  g_startsToolkit = false;
  SetMessageBoxImpl(WxMessageBox);
}

void InstallWxMessageBoxStartingToolkit(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  g_startsToolkit = true;
  SetMessageBoxImpl(WxMessageBox);
}

void RemoveWxMessageBox() {
  SetMessageBoxImpl(nullptr);
  if (g_startsToolkit && g_state == ToolkitState::Running) wxEntryCleanup();
  g_state = ToolkitState::NotStarted;
  g_startsToolkit = false;
}

}  // namespace qlx::platform
