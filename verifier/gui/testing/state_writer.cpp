// Test-only, linked into the test copy of qlver (qlver_testcopy), never into
// the shipped program: a WindowWatch that writes what the windows show to
// the state file named by QLX_TEST_STATE_FILE (codec: testing/state_file.h).
//
// The view's state, written after every report it shows and again once that
// report has been painted:
//   report=<number of the report>        painted=<number of the last report painted>
//   title=<window title>                 kind=None|Plain|Attention|Warning|Trusted
//   headline=<text>                      body=<text>
//   busy=0|1                             checkMillis=<VerifySignedFile time of the last check, -1 before>
//   ppi=<x>,<y>                          lineHeight=<logical units>
//   scroll=<x>,<y>                       (pixels the view is scrolled by)
//   origin=<x>,<y>                       (the view's top left on the screen)
//   client=<width>,<height>              (the view's visible area in pixels)
//   virtual=<width>,<height>             (the report's scroll area in pixels)
//   flags=<enabled command flags, comma separated>
//   button=<name>,<left>,<top>,<right>,<bottom>,<caption>   (each drawn button; its hit
//                                        rectangle in the view's window pixels)
//   focus=<name of the button with the keyboard focus, "" for none>
//   focusRect=<left>,<top>,<right>,<bottom>   (its caption and picture, window pixels)
//   recent=<path>                        (each recent-file entry, most recent first)
//   trusted=<count of Trusted List entries>
//   frame=<x>,<y>,<width>,<height>       (the main window's outer rectangle on the screen)
//   maximized=0|1  toolbar=0|1  statusBar=0|1   (the window's state, the bars shown)
//   scale=<the report window's content scale: screen pixels per logical pixel>
//   frameSize=<w>,<h>                    (the main window's size in logical pixels)
//   colours=<window>;<caption>;<warning>;<backdrop>   (each r,g,b: the window colour
//                                        and the colours the last paint used)
//   toolbarRect=<left>,<top>,<right>,<bottom>  (on the screen, logical pixels; 0,0,0,0: none)
//   tool=<command id>,<enabled 0|1>,<left>,<top>,<right>,<bottom>
//                                        (each toolbar tool, left to right; its share
//                                        of the toolbar's width on the screen)
// Every report also appends "<number> <kind> <first body line>" to the
// same path with ".log" added, so a test can see reports that came and went,
// and a check appends "<number> progress <percent>" each time its progress
// bar reaches the next tenth. Then the path with ".progress" added gets
//   pane=<left>,<top>,<right>,<bottom>   bar=<left>,<top>,<right>,<bottom>
//                                        (the first status pane and the progress bar,
//                                        in the status bar's pixels)
//   statusOrigin=<x>,<y>                 (the status bar's top left on the screen)
//   paneText=<the first pane's text>
//
// A dialog's state, at the path with ".dialog" added, whenever what it shows
// may have changed, and "open=0" once it has closed:
//   dialog=trustedList|certificateViewer|unzip   open=1|0
//   title=<window title>
//   control=<id>,<left>,<top>,<right>,<bottom>,<enabled 0|1>,<label or text>
//                                    (each control, its rectangle on the screen)
//   focus=<control id with the focus, 0: another window>   default=<id of the default button>
// The Trusted List dialog adds
//   columns=<width of column 0>,<width of column 1>,<width of the ID sample text>
//   columnTitles=<title 0>|<title 1>
//   row=<index>,<image>,<selected 0|1>,<left>,<top>,<right>,<bottom>,<text of column 0>,<text of column 1>
// the certificate viewer
//   bitmap=<resource number of the trust bitmap drawn, 0: none>
// (its texts are the control lines of the text controls), and the Unzip dialog
//   messages=<the messages box's text>   status=<the status line>
//   folder=<the target folder box>       overwrite=0|1
#include <cstdlib>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "testing/state_file.h"
#include "verifier/commands.h"
#include "verifier/gui/dialogs/certificate_viewer_window.h"
#include "verifier/gui/dialogs/trusted_list_window.h"
#include "verifier/gui/dialogs/unzip_window.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/window_watch.h"
#include "verifier/layout/report_layout.h"

namespace qlx {
namespace {

using testing::EscapeStateText;

const char* KindName(ReportKind k) {
  switch (k) {
    case ReportKind::None: return "None";
    case ReportKind::Plain: return "Plain";
    case ReportKind::Attention: return "Attention";
    case ReportKind::Warning: return "Warning";
    case ReportKind::Trusted: return "Trusted";
  }
  return "?";
}

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

Rgb FromWx(const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; }
std::string Colour(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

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

std::string ControlLine(int id, wxWindow* w) {
  if (!w) return "";
  return "control=" + std::to_string(id) + "," + Rect(w->GetScreenRect()) + "," + (w->IsEnabled() ? "1" : "0") +
         "," + EscapeStateText(TextOf(w)) + "\n";
}

std::string Header(const char* name, wxDialog& dialog) {
  return std::string("dialog=") + name + "\nopen=1\ntitle=" + EscapeStateText(Utf8(dialog.GetTitle())) + "\n";
}

class StateWriter : public WindowWatch {
 public:
  explicit StateWriter(std::string path) : path_(std::move(path)) {}

  void ReportShown(CQlverMSGView& view) override {
    // The log first: a reader that sees the state finds its log line too.
    const ReportState& r = view.report();
    const std::string firstLine = r.body.substr(0, r.body.find_first_of("\r\n"));
    testing::AppendReportLine(path_, view.reportNumber(), KindName(r.kind), firstLine);
    WriteView(view);
  }

  void ReportPainted(CQlverMSGView& view) override {
    painted_ = view.reportNumber();
    WriteView(view);
  }

  void ProgressShown(CQlverMSGView& view, int percent) override {
    testing::AppendProgressLine(path_, view.reportNumber(), percent);
    CMainFrame* frame = view.frame();
    wxStatusBar* status = frame ? frame->GetStatusBar() : nullptr;
    wxRect pane;
    if (!status || !status->GetFieldRect(0, pane)) return;
    const wxPoint origin = status->ClientToScreen(wxPoint(0, 0));
    testing::ReplaceStateFile(path_ + ".progress",
                              "pane=" + Rect(pane) + "\nbar=" + Rect(frame->progressRect()) + "\nstatusOrigin=" +
                                  std::to_string(origin.x) + "," + std::to_string(origin.y) + "\npaneText=" +
                                  EscapeStateText(Utf8(status->GetStatusText(0))) + "\n");
  }

  void Shown(CTrustedListDialog& dialog) override {
    std::string s = Header("trustedList", dialog);
    const int ids[] = {kIdTrustListOk, kIdTrustListCancel, kIdTrustListDelete, kIdTrustListUndelete,
                       kIdTrustListHelp};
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
      item.SetStateMask(wxLIST_STATE_SELECTED);
      list->GetItem(item);
      wxRect r;
      list->GetItemRect(i, r);
      r.SetPosition(list->ClientToScreen(r.GetPosition()));
      s += "row=" + std::to_string(i) + "," + std::to_string(item.GetImage()) + "," +
           ((item.GetState() & wxLIST_STATE_SELECTED) ? "1" : "0") + "," + Rect(r) + "," +
           EscapeStateText(Utf8(item.GetText())) + "," + EscapeStateText(Utf8(list->GetItemText(i, 1))) + "\n";
    }
    WriteDialog(s);
  }

  void Shown(CCertificateViewerDialog& dialog) override {
    std::string s = Header("certificateViewer", dialog);
    const int ids[] = {kIdIssuedBy,    kIdSerialNo,     kIdOnDate,       kIdCertValidity,      kIdIssuerIdValidity,
                       kIdStatement,   kIdTrustIcon,    kIdTrustLine,    kIdCertificateNumber, kIdPresentTime,
                       kIdViewerExit,  kIdViewerHelp,   kIdDeleteIssuer, kIdPrevious,          kIdNext,
                       kIdAddIssuer,   kIdLookup};
    for (int id : ids) s += ControlLine(id, dialog.ControlOf(id));
    s += "focus=" + std::to_string(dialog.ControlIdOf(wxWindow::FindFocus())) + "\n";
    s += "default=" + std::to_string(dialog.ControlIdOf(dialog.GetDefaultItem())) + "\n";
    s += "bitmap=" + std::to_string(dialog.shownBitmap()) + "\n";
    WriteDialog(s);
  }

  void Shown(CUnzipDialog& dialog) override {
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
    s += "messages=" + EscapeStateText(TextOf(dialog.ControlOf(kIdMessagesBox))) + "\n";
    s += "status=" + EscapeStateText(TextOf(dialog.ControlOf(kIdStatusText))) + "\n";
    s += "folder=" + EscapeStateText(TextOf(dialog.ControlOf(kIdTargetFolderBox))) + "\n";
    auto* box = static_cast<wxCheckBox*>(dialog.ControlOf(kIdOverwriteBox));
    s += std::string("overwrite=") + (box->GetValue() ? "1" : "0") + "\n";
    WriteDialog(s);
  }

  void Closed(const char* name) override { WriteDialog(std::string("dialog=") + name + "\nopen=0\n"); }

 private:
  void WriteView(CQlverMSGView& view) {
    const ReportState& r = view.report();
    const wxSize ppi = ScreenPpi();
    wxPoint scroll(0, 0), origin(0, 0);
    wxSize client(0, 0), virt(0, 0);
    if (ReportWindow* w = view.window()) {
      scroll = w->CalcUnscrolledPosition(wxPoint(0, 0));
      origin = w->ClientToScreen(wxPoint(0, 0));
      client = w->GetClientSize();
      virt = w->GetVirtualSize();
    }
    std::string s;
    s += "report=" + std::to_string(view.reportNumber()) + "\n";
    s += "painted=" + std::to_string(painted_) + "\n";
    s += "title=" + EscapeStateText(view.frame() ? std::string(view.frame()->GetTitle().utf8_str()) : "") + "\n";
    s += std::string("kind=") + KindName(r.kind) + "\n";
    s += "headline=" + EscapeStateText(r.headline) + "\n";
    s += "body=" + EscapeStateText(r.body) + "\n";
    s += std::string("busy=") + (view.busy() ? "1" : "0") + "\n";
    s += "checkMillis=" + std::to_string(view.lastCheckMillis()) + "\n";
    s += "ppi=" + std::to_string(ppi.x) + "," + std::to_string(ppi.y) + "\n";
    s += "lineHeight=" + std::to_string(view.layout().lineHeight()) + "\n";
    s += "scroll=" + std::to_string(scroll.x) + "," + std::to_string(scroll.y) + "\n";
    s += "origin=" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "\n";
    s += "client=" + std::to_string(client.x) + "," + std::to_string(client.y) + "\n";
    s += "virtual=" + std::to_string(virt.x) + "," + std::to_string(virt.y) + "\n";
    const CommandFlags& f = r.flags;
    const std::pair<const char*, bool> flags[] = {
        {"canUnzip", f.canUnzip}, {"canCheck", f.canCheck}, {"canAdd", f.canAdd},
        {"canDelete", f.canDelete}, {"canList", f.canList}, {"canViewCertificates", f.canViewCertificates},
        {"canRecover", f.canRecover}, {"canOpenOrRun", f.canOpenOrRun}, {"canAbort", f.canAbort},
        {"canLookUp", f.canLookUp}, {"warningColour", f.warningColour}};
    std::string on;
    for (const auto& [name, set] : flags) {
      if (!set) continue;
      if (!on.empty()) on += ",";
      on += name;
    }
    s += "flags=" + on + "\n";
    const DeviceMapping m{ppi.x, ppi.y, scroll.x, scroll.y};
    for (ButtonId id : kButtonDrawOrder) {
      if (!ButtonActive(r, id)) continue;
      const WindowRect w = m.ToWindow(r.buttons[id].hitRect);
      s += std::string("button=") + ButtonName(id) + "," + std::to_string(w.left) + "," + std::to_string(w.top) +
           "," + std::to_string(w.right) + "," + std::to_string(w.bottom) + "," +
           EscapeStateText(r.buttons[id].caption) + "\n";
    }
    // The button with the keyboard focus ring ("" for none) and the ring's
    // rectangle in window pixels.
    const ButtonId focus = view.focusedButton();
    s += std::string("focus=") + (focus == kButtonCount ? "" : ButtonName(focus)) + "\n";
    if (focus != kButtonCount) {
      const WindowRect w = m.ToWindow(r.buttons[focus].drawnRect);
      s += "focusRect=" + std::to_string(w.left) + "," + std::to_string(w.top) + "," + std::to_string(w.right) + "," +
           std::to_string(w.bottom) + "\n";
    }
    for (const std::string& p : TheApp().recentFiles().entries()) s += "recent=" + EscapeStateText(p) + "\n";
    s += "trusted=" + std::to_string(view.Trusted().Count()) + "\n";
    const ReportWindow* window = view.window();
    s += "scale=" + std::to_string(window ? window->GetContentScaleFactor() : 1.0) + "\n";
    if (CMainFrame* frame = view.frame()) {
      const wxRect r = frame->GetRect();
      s += "frame=" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height) + "\n";
      s += std::string("maximized=") + (frame->IsMaximized() ? "1" : "0") + "\n";
      s += std::string("toolbar=") + (frame->GetToolBar() && frame->GetToolBar()->IsShown() ? "1" : "0") + "\n";
      s += std::string("statusBar=") + (frame->GetStatusBar() && frame->GetStatusBar()->IsShown() ? "1" : "0") + "\n";
      s += "frameSize=" + std::to_string(frame->GetSize().x) + "," + std::to_string(frame->GetSize().y) + "\n";
      const ReportColours& c = view.layout().colours();
      s += "colours=" + Colour(FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))) + ";" + Colour(c.caption) +
           ";" + Colour(c.warning) + ";" + Colour(c.backdrop) + "\n";
      wxToolBar* tools = frame->GetToolBar();
      s += "toolbarRect=" + (tools && tools->IsShown() ? Rect(tools->GetScreenRect()) : std::string("0,0,0,0")) + "\n";
      // The toolkit tells no tool rectangles; the tools are of one width and
      // fill the toolbar's best width from its left edge.
      const int count = tools ? static_cast<int>(tools->GetToolsCount()) : 0;
      for (int i = 0; i < count; ++i) {
        const int id = tools->GetToolByPos(i)->GetId();
        const wxRect bar = tools->GetScreenRect();
        const int width = tools->GetBestSize().x;
        const wxRect slot(bar.x + i * width / count, bar.y, (i + 1) * width / count - i * width / count, bar.height);
        s += "tool=" + std::to_string(CommandOfWindowId(id)) + "," + (tools->GetToolEnabled(id) ? "1" : "0") + "," +
             Rect(slot) + "\n";
      }
    }
    testing::ReplaceStateFile(path_, s);
  }

  void WriteDialog(const std::string& text) {
    if (text == lastDialog_) return;
    lastDialog_ = text;
    testing::ReplaceStateFile(path_ + ".dialog", text);
  }

  std::string path_;
  int painted_ = 0;
  std::string lastDialog_;
};

// Installed before the program starts, when the test names a state file.
struct InstallAtStart {
  InstallAtStart() {
    const char* path = std::getenv(testing::kStateFileVariable);
    if (path && *path) InstalledWindowWatch() = new StateWriter(path);
  }
} installAtStart;

}  // namespace
}  // namespace qlx
