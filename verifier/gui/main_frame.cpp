#include "verifier/gui/main_frame.h"

#include <chrono>

#include <wx/accel.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "verifier/actions/shell_verb.h"
#include "verifier/check_session.h"
#include "verifier/gui/accessible/accessible_names.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/pictures/pictures.h"
#include "verifier/gui/qlver_app.h"
#include "platform/gui/wx_text.h"
#include "verifier/help_contexts.h"
#include "verifier/layout/report_colours.h"
#include "verifier/main_frame_model.h"

namespace qlx {

// The progress bar: a strip that paints all of its rectangle, the done part
// in the selection colour and the rest in the window colour, so that it
// covers its part of the pane at the pane's full height (the theme's own
// progress bar is a thin line in the middle of its window here).
class ProgressStrip : public wxWindow {
 public:
  explicit ProgressStrip(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ProgressStrip::OnPaint, this);
  }
  int value() const { return value_; }
  // Repainted at most four times a second: each repaint of the strip costs
  // the toolkit a redraw pass, which at every percent took a few per cent
  // of a check's time (two per cent at ten a second, measured).
  void SetValue(int percent) {
    if (percent == value_) return;
    value_ = percent;
    const auto now = std::chrono::steady_clock::now();
    if (percent < 100 && now - lastRepaint_ < std::chrono::milliseconds(250)) return;
    lastRepaint_ = now;
    Refresh(false);
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetPen(wxPen(frame));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    const int done = (size.x - 2) * value_ / 100;
    if (done > 0) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
      dc.DrawRectangle(1, 1, done, size.y - 2);
    }
  }
  int value_ = 0;
  std::chrono::steady_clock::time_point lastRepaint_{};
};

CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(720, 560)), keyTimer_(this) {
  SetIcons(Pictures().ProgramIcons());
  // Bound after the document frame's own handler, so it runs first.
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_TIMER, &CMainFrame::OnKeyTimer, this, keyTimer_.GetId());
  for (const Command& c : kCommands) Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, WindowIdOf(c.command));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleToolbar(); }, WindowIdOf(kCmdViewToolbar));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleStatusBar(); }, WindowIdOf(kCmdViewStatusBar));
  Bind(wxEVT_HELP, &CMainFrame::OnHelpEvent, this);
  Bind(wxEVT_SIZE, &CMainFrame::OnMoveOrSize, this);
  Bind(wxEVT_MOVE, &CMainFrame::OnMoveOrSize, this);
}

void CMainFrame::OnMoveOrSize(wxEvent& event) {
  if (IsShown() && !IsMaximized() && !IsIconized() && !IsFullScreen()) normalRect_ = GetRect();
  event.Skip();
}

void CMainFrame::ApplyPlacement(const WindowPlacement& placement, wxSize wantedClient) {
  if (wxToolBar* t = GetToolBar()) t->Show(placement.toolbarShown);
  if (wxStatusBar* s = GetStatusBar()) s->Show(placement.statusBarShown);
  SendSizeEvent();
  // The frame's parts around the client area: menus, bars, the borders.
  const wxSize outer = GetSize(), client = GetClientSize();
  const ScreenRect wanted = wantedClient.x > 0 && wantedClient.y > 0
                                ? ScreenRect{0, 0, wantedClient.x + outer.x - client.x, wantedClient.y + outer.y - client.y}
                                : ScreenRect{0, 0, outer.x, outer.y};
  std::vector<ScreenRect> screens;
  const unsigned count = wxDisplay::GetCount();
  for (unsigned i = 0; i < count; ++i) {
    const wxDisplay display(i);
    const wxRect area = display.GetClientArea();
    const ScreenRect r{area.x, area.y, area.width, area.height};
    if (display.IsPrimary()) screens.insert(screens.begin(), r);
    else screens.push_back(r);
  }
  const ScreenRect r = PlaceWindow(placement.rect, wanted, screens);
  normalRect_ = wxRect(r.x, r.y, r.width, r.height);
  SetSize(normalRect_);
  if (placement.maximized) Maximize(true);
}

WindowPlacement CMainFrame::CurrentPlacement() const {
  WindowPlacement p;
  const wxRect r = normalRect_.IsEmpty() ? GetRect() : normalRect_;
  p.rect = ScreenRect{r.x, r.y, r.width, r.height};
  p.maximized = IsMaximized();
  p.toolbarShown = GetToolBar() && GetToolBar()->IsShown();
  p.statusBarShown = GetStatusBar() && GetStatusBar()->IsShown();
  return p;
}

void CMainFrame::OnHelpEvent(wxHelpEvent& event) {
  // Help for the item clicked after Shift+F1: a toolbar button's command,
  // the status bar, or the window with its report. The toolkit may name the
  // frame as the window clicked, so the place decides.
  unsigned context = HelpContextOfResource(kMainResource);
  const wxPoint at = event.GetPosition();
  wxToolBar* tools = GetToolBar();
  if (tools && tools->IsShown() && tools->GetScreenRect().Contains(at)) {
    // The toolkit here tells no tool rectangles; the nine tools are of one
    // width and fill the toolbar's best width from its left edge.
    const wxPoint inside = tools->ScreenToClient(at);
    const int width = tools->GetBestSize().x;
    const int count = static_cast<int>(tools->GetToolsCount());
    const wxToolBarToolBase* tool = nullptr;
    if (width > 0 && inside.x >= 0 && inside.x < width) tool = tools->GetToolByPos(inside.x * count / width);
    context = HelpContextOfCommand(tool ? static_cast<unsigned>(CommandOfWindowId(tool->GetId()))
                                        : static_cast<unsigned>(kCmdViewToolbar));
  } else if (GetStatusBar() && GetStatusBar()->IsShown() && GetStatusBar()->GetScreenRect().Contains(at)) {
    context = HelpContextOfCommand(kCmdViewStatusBar);
  }
  TheApp().ShowHelp(context);
}

bool CMainFrame::Build() {
  // Menus: each command in its menu, in the table's order.
  auto* bar = new wxMenuBar;
  for (const MenuPlace place : {MenuPlace::File, MenuPlace::View, MenuPlace::TrustedList, MenuPlace::Help}) {
    auto* menu = new wxMenu;
    for (const int id : MenuItemsOf(place)) {
      if (id == 0) {
        menu->AppendSeparator();
        continue;
      }
      // The recent-file entries follow the first one (UpdateRecentFiles).
      if (id == kCmdRecentFile1) {
        fileMenu_ = menu;
        recentShown_ = 0;
      }
      const Command* c = FindCommand(id);
      menu->Append(WindowIdOf(id), c->caption, c->prompt, c->check != CheckMark::None ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    bar->Append(menu, MenuCaption(place));
  }
  SetMenuBar(bar);

  // The toolbar: nine 40 x 36 pictures, no separators.
  wxToolBar* tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
  if (!tools) return false;
  tools->SetToolBitmapSize(FromDIP(wxSize(40, 36)));
  // On a dark toolbar the pictures' dark-theme copies, where they have one.
  const wxColour under = tools->GetBackgroundColour();
  const bool dark = IsDarkBackground(Rgb{under.Red(), under.Green(), under.Blue()});
  for (const int command : kToolbarCommands) {
    const Command* c = FindCommand(command);
    tools->AddTool(WindowIdOf(command), wxEmptyString, Pictures().ToolbarPicture(c->tool, dark), c->tooltip,
                   wxITEM_NORMAL);
    tools->SetToolLongHelp(WindowIdOf(command), c->prompt);
  }
  if (!tools->Realize()) return false;
  // The tools show pictures only: a screen reader reads their short help.
  NameToolbarTools(tools);

  // The status bar: the message pane, then CAP, NUM and SCRL.
  wxStatusBar* status = CreateStatusBar(4);
  if (!status) return false;
  const int widths[4] = {-1, 40, 40, 44};
  status->SetStatusWidths(4, widths);
  SetStatusText(kIdlePrompt, 0);
  status->Bind(wxEVT_SIZE, &CMainFrame::OnStatusSize, this);
  keyTimer_.Start(250);

  // F1 and Shift+F1 (the menus carry the other accelerators).
  wxAcceleratorEntry keys[2];
  keys[0].Set(wxACCEL_NORMAL, WXK_F1, WindowIdOf(kCmdHelp));
  keys[1].Set(wxACCEL_SHIFT, WXK_F1, WindowIdOf(kCmdContextHelp));
  SetAcceleratorTable(wxAcceleratorTable(2, keys));
  return true;
}

wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
  auto* bar = new AccessibleStatusBar(this, id, style, name);
  bar->SetFieldsCount(number);
  return bar;
}

void CMainFrame::UpdateRecentFiles(const RecentFileList& list) {
  if (!fileMenu_) return;
  // The block sits where the placeholder or the first entry is.
  size_t pos = 0;
  fileMenu_->FindChildItem(WindowIdOf(kCmdRecentFile1), &pos);
  for (int id = WindowIdOf(kCmdRecentFile1); id <= WindowIdOf(kCmdRecentFile3); ++id) {
    if (fileMenu_->FindItem(id)) fileMenu_->Destroy(id);
  }
  const auto& entries = list.entries();
  if (entries.empty()) {
    fileMenu_->Insert(pos, WindowIdOf(kCmdRecentFile1), FindCommand(kCmdRecentFile1)->caption, RecentFilePrompt(0));
    return;
  }
  for (std::size_t i = 0; i < entries.size() && i < static_cast<std::size_t>(kRecentFileCount); ++i) {
    fileMenu_->Insert(pos + i, WindowIdOf(kCmdRecentFile1) + static_cast<int>(i), ToWx(list.MenuText(static_cast<int>(i))),
                      RecentFilePrompt(static_cast<int>(i)));
  }
}

void CMainFrame::PlaceProgress() {
  wxStatusBar* status = GetStatusBar();
  if (!progress_ || !status) return;
  wxRect pane;
  if (!status->GetFieldRect(0, pane)) return;
  const int eighth = pane.width / 8;
  progress_->SetSize(pane.x + eighth, pane.y, pane.width - 2 * eighth, pane.height);
}

void CMainFrame::ShowProgress() {
  wxStatusBar* status = GetStatusBar();
  if (!status || progress_) return;
  progress_ = new ProgressStrip(status);
  PlaceProgress();
  // Nothing of the pane's text beside or under the bar.
  SetStatusText(wxEmptyString, 0);
  progress_->Show();
  progress_->Update();
}

void CMainFrame::SetProgress(int percent) {
  if (progress_) progress_->SetValue(std::clamp(percent, 0, 100));
}

void CMainFrame::HideProgress() {
  if (!progress_) return;
  progress_->Destroy();
  progress_ = nullptr;
  SetStatusText(kIdlePrompt, 0);
}

int CMainFrame::progressValue() const { return progress_ ? progress_->value() : -1; }

wxRect CMainFrame::progressRect() const { return progress_ ? progress_->GetRect() : wxRect(); }

void CMainFrame::UpdateCommandStates() {
  // The frame's children, the toolbar's tools among them.
  UpdateWindowUI(wxUPDATE_UI_RECURSE);
  // A tool's sensitivity that changed inside a drop's handling is not always
  // drawn by the toolkit until something else repaints the toolbar: ask for
  // its paint now.
  if (wxToolBar* tools = GetToolBar()) tools->Refresh();
}

void CMainFrame::OnStatusSize(wxSizeEvent& event) {
  PlaceProgress();
  event.Skip();
}

void CMainFrame::OnKeyTimer(wxTimerEvent&) {
  wxStatusBar* status = GetStatusBar();
  if (!status || !status->IsShown()) return;
  const std::pair<wxKeyCode, const char*> keys[3] = {{WXK_CAPITAL, "CAP"}, {WXK_NUMLOCK, "NUM"}, {WXK_SCROLL, "SCRL"}};
  for (int i = 0; i < 3; ++i) {
    const wxString text = wxGetKeyState(keys[i].first) ? keys[i].second : "";
    if (status->GetStatusText(i + 1) != text) status->SetStatusText(text, i + 1);
  }
}

void CMainFrame::ToggleToolbar() {
  if (wxToolBar* t = GetToolBar()) {
    t->Show(!t->IsShown());
    SendSizeEvent();
  }
}

void CMainFrame::ToggleStatusBar() {
  if (wxStatusBar* s = GetStatusBar()) {
    s->Show(!s->IsShown());
    SendSizeEvent();
  }
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
  const Command* c = FindCommand(CommandOfWindowId(event.GetId()));
  if (!c) return;
  CQlverMSGView* view = TheApp().view();
  // Without the view there is no report to enable a command by.
  if (!view && c->enable != EnableRule::Always) return;
  CommandContext context;
  if (view) context.flags = view->report().flags;
  context.recentEntries = static_cast<int>(TheApp().recentFiles().entries().size());
  context.toolbarShown = GetToolBar() && GetToolBar()->IsShown();
  context.statusBarShown = GetStatusBar() && GetStatusBar()->IsShown();
  // Asked only for its own item: it reads the registry.
  context.verifierShortcutOn = c->check == CheckMark::VerifierShortcut && VerifierShortcutOn();
  const CommandState state = StateOfCommand(*c, context);
  event.Enable(state.enabled);
  if (c->check != CheckMark::None) event.Check(state.checked);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  CQlverMSGView* view = TheApp().view();
  if (view && CheckSession::CheckInProgress()) {
    // Never destroy the view under a running check: a close becomes the
    // abort question, a forced one (end of the session) an abort.
    if (event.CanVeto()) {
      view->QueryClose();
      event.Veto();
    } else {
      view->EndSession();
    }
    return;
  }
  TheApp().CloseHelp();
  TheApp().startup().settings.window = CurrentPlacement();
  event.Skip();  // the document frame closes the document and its view
}

}  // namespace qlx
