#include "verifier/gui/msg_view.h"

#include <cmath>

#include <wx/clipbrd.h>
#include <wx/cshelp.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/settings.h>

#include "crypto/digest.h"
#include "platform/display_text.h"
#include "platform/session_end.h"
#include "platform/files.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/wx_text.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "verifier/actions/lookup.h"
#include "verifier/actions/recover.h"
#include "verifier/actions/shell_verb.h"
#include "verifier/gui/about_box.h"
#include "verifier/gui/actions/recover_file_dialog.h"
#include "verifier/gui/dialogs/dialog_runners.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/wx_report_canvas.h"
#include "verifier/help_contexts.h"
#include "verifier/main_frame_model.h"
#include "verifier/report_accessible.h"
#include "verifier/report_text.h"

namespace qlx {
namespace {

CQlverMSGView* g_checkingView = nullptr;

// Counts the modal dialogs open now; the toolkit calls the hook for every
// one, its native dialogs and the message boxes included. The auto-check
// timer keeps firing inside their event loops (and inside the unzip
// dialog's pump), and a check started then would clear the report and the
// certificate list that the dialog is showing.
class ModalDialogCount : public wxModalDialogHook {
 public:
  ModalDialogCount() { Register(); }
  bool AnyOpen() const { return depth_ > 0; }

 protected:
  int Enter(wxDialog*) override {
    ++depth_;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { --depth_; }

 private:
  int depth_ = 0;
};

// Made on first use and kept for the whole run (the hook list holds it).
ModalDialogCount& ModalDialogs() {
  static ModalDialogCount* count = new ModalDialogCount;
  return *count;
}

// The progress hook runs every 2000 bytes of a digest: between two visits
// to the window it costs one look at a coarse clock.
constexpr long kDispatchEveryMs = 20;

void WindowProgressHook(std::int64_t done, std::int64_t total) {
  static long long last = 0;
  const long long now = platform::CoarseMonotonicMillis();
  if (now - last < kDispatchEveryMs) return;
  last = now;
  if (CQlverMSGView* view = CheckingView()) view->Progress(done, total);
}

class FileDrop : public wxFileDropTarget {
 public:
  explicit FileDrop(CQlverMSGView* view) : view_(view) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (files.empty()) return false;
    view_->OnDroppedFiles(files);
    return true;
  }

 private:
  CQlverMSGView* view_;
};

// The context menu's items.
enum : int { kIdCopyReportText = wxID_HIGHEST + 1, kIdCopySignatureId };

void PutOnClipboard(const std::string& utf8) {
  wxClipboardLocker locker;
  if (!locker) return;
  wxTheClipboard->UsePrimarySelection(false);
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(utf8.data(), utf8.size())));
  wxTheClipboard->Flush();  // kept by a clipboard manager after the verifier ends
}

}  // namespace

wxSize ScreenPpi() {
  static wxSize ppi;
  if (ppi.x <= 0) {
    // The screen's resolution counts its own pixels, while the toolkit draws
    // and measures text in logical ones, each `scale` screen pixels across
    // (GDK_SCALE=2: 192 per inch, but a 10-point font is as many logical
    // pixels high as at 96).
    const wxDisplay display(0u);
    const double scale = display.GetScaleFactor() > 0 ? display.GetScaleFactor() : 1.0;
    ppi = display.GetPPI();
    ppi = wxSize(static_cast<int>(std::lround(ppi.x / scale)), static_cast<int>(std::lround(ppi.y / scale)));
    // Where the toolkit's pixels are the screen's own (Windows: 192 per inch
    // at 200 %, and a 10-point font twice as many pixels high), an inch holds
    // all of them again; where they are independent of the screen, as above,
    // this changes nothing.
    ppi = wxWindow::FromDIP(ppi, nullptr);
    if (ppi.x <= 0 || ppi.y <= 0) ppi = wxSize(96, 96);
  }
  return ppi;
}

CQlverMSGView* CheckingView() { return g_checkingView; }

// ---- the window

ReportWindow::ReportWindow(wxWindow* parent, CQlverMSGView* view)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      view_(view) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  DisableKeyboardScrolling();  // the view's own keys below
  Bind(wxEVT_PAINT, &ReportWindow::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &ReportWindow::OnLeftDown, this);
  Bind(wxEVT_KEY_DOWN, &ReportWindow::OnKeyDown, this);
  Bind(wxEVT_CONTEXT_MENU, &ReportWindow::OnContextMenu, this);
}

void ReportWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DoPrepareDC(dc);
  view_->Paint(dc);
}

void ReportWindow::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  view_->Click(event.GetX(), event.GetY());
  event.Skip();
}

void ReportWindow::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const int mods = event.GetModifiers();
  if (key == WXK_TAB && (mods == wxMOD_NONE || mods == wxMOD_SHIFT)) {
    view_->MoveFocus(mods == wxMOD_NONE);
    return;
  }
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE) && mods == wxMOD_NONE) {
    view_->PressFocused();
    return;
  }
  if ((key == 'C' || key == 'c') && mods == (wxMOD_CONTROL | wxMOD_SHIFT)) {
    view_->CopyReportText();
    return;
  }
  int x = 0, y = 0, virtualX = 0, virtualY = 0, clientX = 0, clientY = 0, rateX = 1, rateY = 1;
  GetViewStart(&x, &y);
  GetVirtualSize(&virtualX, &virtualY);
  GetClientSize(&clientX, &clientY);
  GetScrollPixelsPerUnit(&rateX, &rateY);
  // The last scroll position that still fills the window.
  const int maxX = rateX > 0 ? std::max(0, (virtualX - clientX + rateX - 1) / rateX) : 0;
  const int maxY = rateY > 0 ? std::max(0, (virtualY - clientY + rateY - 1) / rateY) : 0;
  const int page = 8;  // the page is 8 lines; a scroll unit is one line
  switch (event.GetKeyCode()) {
    case WXK_PAGEUP: Scroll(x, std::max(0, y - page)); break;
    case WXK_PAGEDOWN: Scroll(x, std::min(maxY, y + page)); break;
    case WXK_UP: Scroll(x, std::max(0, y - 1)); break;
    case WXK_DOWN: Scroll(x, std::min(maxY, y + 1)); break;
    case WXK_LEFT: Scroll(std::max(0, x - 1), y); break;
    case WXK_RIGHT: Scroll(std::min(maxX, x + 1), y); break;
    case WXK_HOME: Scroll(0, 0); break;
    case WXK_END: Scroll(maxX, maxY); break;
    default: event.Skip(); return;
  }
}

void ReportWindow::OnContextMenu(wxContextMenuEvent& event) {
  // From the keyboard (the menu key, Shift+F10) the position is unknown: the
  // menu opens at the window's top left.
  const wxPoint at = event.GetPosition() == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(event.GetPosition());
  view_->ShowContextMenu(at);
}

// ---- the view

wxIMPLEMENT_DYNAMIC_CLASS(CQlverMSGView, wxView);

wxBEGIN_EVENT_TABLE(CQlverMSGView, wxView)
  EVT_MENU(WindowIdOf(kCmdCheckSignature), CQlverMSGView::OnCheckSignature)
  EVT_MENU(WindowIdOf(kCmdRecover), CQlverMSGView::OnRecover)
  EVT_MENU(WindowIdOf(kCmdOpenOrRun), CQlverMSGView::OnOpenOrRun)
  EVT_MENU(WindowIdOf(kCmdUnzip), CQlverMSGView::OnUnzip)
  EVT_MENU(WindowIdOf(kCmdLookUp), CQlverMSGView::OnLookUp)
  EVT_MENU_RANGE(WindowIdOf(kCmdRecentFile1), WindowIdOf(kCmdRecentFile3), CQlverMSGView::OnRecentFile)
  EVT_MENU(WindowIdOf(kCmdAbort), CQlverMSGView::OnAbort)
  EVT_MENU(WindowIdOf(kCmdExit), CQlverMSGView::OnExit)
  EVT_MENU(WindowIdOf(kCmdViewCertificates), CQlverMSGView::OnViewCertificates)
  EVT_MENU(WindowIdOf(kCmdShellVerb), CQlverMSGView::OnShellVerb)
  EVT_MENU(WindowIdOf(kCmdAdd), CQlverMSGView::OnAdd)
  EVT_MENU(WindowIdOf(kCmdDelete), CQlverMSGView::OnDelete)
  EVT_MENU(WindowIdOf(kCmdListAll), CQlverMSGView::OnListAll)
  EVT_MENU(WindowIdOf(kCmdHelpTopics), CQlverMSGView::OnHelpTopics)
  EVT_MENU(WindowIdOf(kCmdHelp), CQlverMSGView::OnHelp)
  EVT_MENU(WindowIdOf(kCmdContextHelp), CQlverMSGView::OnContextHelp)
  EVT_MENU(WindowIdOf(kCmdAbout), CQlverMSGView::OnAbout)
wxEND_EVENT_TABLE()

CQlverMSGView::CQlverMSGView() : autoCheckTimer_(this) {
  ModalDialogs();
  session_.builder.isTrusted = [this](const BigNum& key, std::int32_t from, std::int32_t to) {
    const bool trusted = trusted_.IsSignatureTrusted(key, from, to);
    trustHits_ += trusted ? 1 : 0;
    return trusted;
  };
  // Paths and the file's texts reach the report decoded, with their control
  // characters escaped, as qlcheck prints them.
  session_.shownPath = [](const std::string& path) { return platform::ShownPath(path, platform::LocaleIsUtf8()); };
  session_.shownFileText = [](const std::string& text) { return platform::ShownFileText(text); };
  Bind(wxEVT_TIMER, &CQlverMSGView::OnAutoCheckTimer, this, autoCheckTimer_.GetId());
}

CQlverMSGView::~CQlverMSGView() {
  Shutdown();
  if (g_checkingView == this) g_checkingView = nullptr;
}

AppStartup& CQlverMSGView::App() { return TheApp().startup(); }

CMainFrame* CQlverMSGView::frame() const { return TheApp().mainFrame(); }

bool CQlverMSGView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = frame();
  if (!main) return false;
  SetFrame(main);
  window_ = new ReportWindow(main, this);
  MakeAccessible();
  Activate(true);
  return true;
}

void CQlverMSGView::InitialUpdate() {
  // 1. Files dropped from the file manager.
  window_->SetDropTarget(new FileDrop(this));
  // 2. Title and scroll line size.
  SetWindowTitle();
  ApplyScrollSizes();
  // 3. The opening report.
  session_.ClearReport();
  session_.builder.ShowOpeningReport(App().folders.autoCheckDir);
  // 4. The two temporary files every check writes.
  session_.ReserveTemporaryFiles(App().folders.tempDir);
  // 5.
  session_.reportExists = false;
  // 6.
  listFailed_ = trusted_.Load(App().folders.trustListPath).Failed();
  // 7. The auto-check folder's first poll comes after a second (in the one
  // verifier of the user and display only: two would take each other's files).
  if (TheApp().primaryInstance()) autoCheckTimer_.StartOnce(1000);
  ReportChanged();
}

void CQlverMSGView::Shutdown() {
  if (!requests_.ShutDown()) return;
  autoCheckTimer_.Stop();
  SaveTrustedList();
  session_.DeleteTemporaryFiles();
}

void CQlverMSGView::SaveTrustedList() {
  // Another verifier (of another display, or one that started on its own
  // when this one did not answer) may have saved the list since it was
  // loaded: its changes are kept and this one's applied over them.
  trusted_.SaveMerging();
}

bool CQlverMSGView::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  Shutdown();
  Activate(false);
  if (deleteWindow && window_) {
    accessibility_.reset();
    window_->SetDropTarget(nullptr);
    window_->Destroy();
    window_ = nullptr;
  }
  return true;
}

CheckUi CQlverMSGView::Ui() {
  CheckUi ui;
  ui.beforeVerify = [this] {
    App().settings.defInputDir = platform::FolderOfPath(session_.currentFile);
    TheApp().recentFiles().Add(session_.currentFile);
    TheApp().RecentFilesChanged();
    SetWindowTitle();
    if (frame()) frame()->ShowProgress();
    progressShown_ = -1;
  };
  ui.afterVerify = [this] {
    if (frame()) frame()->HideProgress();
  };
  ui.reportChanged = [this] { ReportChanged(); };
  ui.postClose = [this] {
    requests_.Closing();
    TheApp().CallAfter([] {
      if (CMainFrame* f = TheApp().mainFrame()) f->Close();
    });
  };
  return ui;
}

void CQlverMSGView::RunCheck() {
  g_checkingView = this;
  SetProgressHook(WindowProgressHook);
  session_.StartCheck(Ui());
  SetProgressHook(nullptr);
  g_checkingView = nullptr;
  const ViewRequests::AfterCheck after = requests_.CheckReturned();
  if (after.closeForEndSession) {
    // The session ended during the check: now the view can go.
    TheApp().CallAfter([] {
      if (CMainFrame* f = TheApp().mainFrame()) f->Close(true);
    });
  } else if (after.request) {
    // The latest request that came in while the check ran.
    TheApp().CallAfter([this, path = *after.request] { RequestCheck(path); });
  }
}

bool CQlverMSGView::CheckFileNow(const std::string& path) {
  if (!requests_.MayStartNow(CheckSession::CheckInProgress())) return false;
  session_.currentFile = path;
  RunCheck();
  return true;
}

void CQlverMSGView::RequestCheck(const std::string& path) {
  if (requests_.Request(path, CheckSession::CheckInProgress()) != ViewRequests::Step::Post) return;
  TheApp().CallAfter([this, path] {
    if (requests_.PostedRequest(path, CheckSession::CheckInProgress()) == ViewRequests::Step::Start) {
      CheckFileNow(path);
    }
  });
}

void CQlverMSGView::OnDroppedFiles(const wxArrayString& files) {
  if (files.empty()) return;
  RequestCheck(CutDroppedPath(PathFromWx(files[0])));
}

void CQlverMSGView::HandOver(const std::string& path) {
  requests_.HandOver(path);
  DeliverHandOver();
}

void CQlverMSGView::DeliverHandOver() {
  if (const std::optional<std::string> path = requests_.DeliverHandOver(ModalDialogs().AnyOpen())) RequestCheck(*path);
}

wxSize CQlverMSGView::LongestReportSize() {
  if (!window_) return wxSize(0, 0);
  // A notarized file's Attention report at a path of a usual length, with
  // every action a file can have (run, unzip, recover) and the hint about
  // the auto-check folder under them.
  ReportBuilder builder;
  builder.ShowOpeningReport(App().folders.autoCheckDir);
  builder.ClearReport();
  builder.isTrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
  builder.fileKind = platform::kFileKindExe;
  SignatureRecord record;
  record.validFrom = 946684800;  // 2000-01-01
  record.validTo = 1924991999;   // 2030-12-31
  record.signedOn = 1234567890;
  record.serialNumber = 2147483647;
  record.typeFlags = kTypeSelfExtracting;
  record.resultFlags = kResultOriginalWritten;
  record.originalName = "Quarterly report of the company.exe";
  builder.ShowNotarizedReport("/home/user/Documents/Signed files from the office/Quarterly report of the company.exe",
                              0, record, "Corvanta Software Distribution Department", 2, 1, 1, 0);
  wxClientDC dc(window_);
  dc.SetFont(window_->GetFont());
  WxReportCanvas canvas(dc, ScreenPpi(), window_->GetContentScaleFactor(), false);
  ReportLayout layout;
  layout.Paint(canvas, builder.report, builder.webPageHint);
  const wxSize ppi = ScreenPpi();
  return wxSize(LogicalToDevice(layout.sizes().totalWidth, ppi.x), LogicalToDevice(layout.sizes().totalHeight, ppi.y));
}

void CQlverMSGView::Progress(std::int64_t done, std::int64_t total) {
  // Everything waiting is handled first: painting, menus, the abort command.
  if (wxTheApp) wxTheApp->Yield(true);
  const int percent = ProgressPercent(done, total);
  if (percent != progressShown_ && frame()) {
    frame()->SetProgress(percent);
    progressShown_ = percent;
  }
}

void CQlverMSGView::RebuildReport() { session_.RebuildReport(Ui()); }

void CQlverMSGView::ReportChanged() {
  reportTrustHits_ = trustHits_;
  trustHits_ = 0;
  focus_.Follow(report());
  layout_.ResetExtent();
  UpdateLayout();
  // The menus' and the toolbar's greying follow the new report's flags at
  // once, before the report is painted.
  if (frame()) frame()->UpdateCommandStates();
  if (accessibility_) accessibility_->Update(DescribeReport(session_, TrustNote{listFailed_, reportTrustHits_ > 0}), true);
  if (window_) {
    window_->Refresh(true);
    window_->Update();
  }
}

void CQlverMSGView::MakeAccessible() {
  ReportAccessibility::Hooks hooks;
  hooks.press = [this](ButtonId id) {
    // As a click on the button: only while it is drawn.
    if (ButtonActive(report(), id)) RunButton(id);
  };
  hooks.placeOf = [this](ButtonId id) {
    const wxPoint origin = window_->CalcUnscrolledPosition(wxPoint(0, 0));
    const wxSize ppi = ScreenPpi();
    return DeviceMapping{ppi.x, ppi.y, origin.x, origin.y}.ToWindow(report().buttons[id].drawnRect);
  };
  hooks.focused = [this] { return focus_.focused(); };
  accessibility_ = std::make_unique<ReportAccessibility>(window_, std::move(hooks));
}

void CQlverMSGView::UpdateLayout() {
  if (!window_) return;
  // Lays the report out without drawing, so that its hit rectangles and
  // extent are known before the paint.
  wxClientDC dc(window_);
  dc.SetFont(window_->GetFont());
  WxReportCanvas canvas(dc, ScreenPpi(), window_->GetContentScaleFactor(), false);
  layout_.Paint(canvas, session_.builder.report, session_.builder.webPageHint);
  ApplyScrollSizes();
}

void CQlverMSGView::ApplyScrollSizes() {
  if (!window_) return;
  const wxSize ppi = ScreenPpi();
  const ScrollSizes& s = layout_.sizes();
  const int lineX = std::max(1, LogicalToDevice(s.lineWidth, ppi.x));
  const int lineY = std::max(1, LogicalToDevice(layout_.lineHeight(), ppi.y));
  window_->SetScrollRate(lineX, lineY);
  window_->SetVirtualSize(LogicalToDevice(s.totalWidth, ppi.x), LogicalToDevice(s.totalHeight, ppi.y));
}

void CQlverMSGView::SetWindowTitle() {
  if (!frame()) return;
  const wxString title = ToWx(WindowTitle(session_.currentFile));
  if (frame()->GetTitle() != title) frame()->SetTitle(title);
}

void CQlverMSGView::Paint(wxDC& dc) {
  // 1. Text on a transparent background; 2. the title again; 3.-5. the report.
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(window_->GetFont());
  SetWindowTitle();
  WxReportCanvas canvas(dc, ScreenPpi(), window_->GetContentScaleFactor(), true);
  if (layout_.Paint(canvas, session_.builder.report, session_.builder.webPageHint)) ApplyScrollSizes();
  DrawFocusRing(dc);
}

void CQlverMSGView::DrawFocusRing(wxDC& dc) {
  const ButtonId id = focus_.focused();
  if (id == kButtonCount || !ButtonActive(report(), id)) return;
  // Around the caption and the picture, in document pixels (the DC is
  // already scrolled), a solid line in the system's focus colour, or its
  // text colour where the focus colour would not stand out (dark themes).
  const wxSize ppi = ScreenPpi();
  const WindowRect r = DeviceMapping{ppi.x, ppi.y, 0, 0}.ToWindow(report().buttons[id].drawnRect);
  auto rgb = [](const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; };
  const Rgb ring = FocusRingColour(rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
                                   rgb(window_->GetBackgroundColour()),
                                   rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
  wxPen pen(wxColour(ring.r, ring.g, ring.b), kFocusRingWidth, wxPENSTYLE_SOLID);
  pen.SetJoin(wxJOIN_MITER);
  dc.SetPen(pen);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  // The pen is centred on the outline: the ring's inner edge keeps two
  // pixels off the caption and the picture.
  const int gap = 2 + kFocusRingWidth / 2;
  dc.DrawRectangle(r.left - gap, r.top - gap, r.right - r.left + 2 * gap, r.bottom - r.top + 2 * gap);
}

void CQlverMSGView::MoveFocus(bool forward) {
  if (forward) focus_.Next(report());
  else focus_.Previous(report());
  ScrollToFocused();
  if (accessibility_) accessibility_->FocusMoved();
  if (window_) {
    window_->Refresh(false);
    window_->Update();
  }
}

void CQlverMSGView::ScrollToFocused() {
  const ButtonId id = focus_.focused();
  if (!window_ || id == kButtonCount) return;
  const wxPoint origin = window_->CalcUnscrolledPosition(wxPoint(0, 0));
  const wxSize ppi = ScreenPpi();
  const WindowRect r = DeviceMapping{ppi.x, ppi.y, origin.x, origin.y}.ToWindow(report().buttons[id].drawnRect);
  int clientX = 0, clientY = 0, rateX = 1, rateY = 1, x = 0, y = 0;
  window_->GetClientSize(&clientX, &clientY);
  window_->GetScrollPixelsPerUnit(&rateX, &rateY);
  window_->GetViewStart(&x, &y);
  if (rateY <= 0) return;
  // The ring's whole height in view, its top first when it is the taller.
  if (r.top < 0) {
    window_->Scroll(x, std::max(0, y + (r.top - 2 - rateY + 1) / rateY));
  } else if (r.bottom > clientY) {
    window_->Scroll(x, y + std::min((r.bottom + 2 - clientY + rateY - 1) / rateY, r.top / rateY));
  }
}

void CQlverMSGView::PressFocused() {
  if (focus_.Press(report()) != 0) RunButton(focus_.focused());
}

void CQlverMSGView::ShowContextMenu(const wxPoint& where) {
  if (!window_) return;
  wxMenu menu;
  menu.Append(kIdCopyReportText, ToWx(kCopyReportTextCaption));
  menu.Append(kIdCopySignatureId, ToWx(kCopySignatureIdCaption));
  menu.Enable(kIdCopyReportText, report().kind != ReportKind::None);
  menu.Enable(kIdCopySignatureId, !ShownSignatureId(session_).empty());
  switch (window_->GetPopupMenuSelectionFromUser(menu, where)) {
    case kIdCopyReportText: CopyReportText(); break;
    case kIdCopySignatureId: CopySignatureId(); break;
    default: break;
  }
}

void CQlverMSGView::CopyReportText() {
  if (report().kind == ReportKind::None) return;
  PutOnClipboard(ReportText(session_, TrustNote{listFailed_, reportTrustHits_ > 0}));
}

void CQlverMSGView::CopySignatureId() {
  const std::string id = ShownSignatureId(session_);
  if (!id.empty()) PutOnClipboard(id);
}

void CQlverMSGView::Click(int x, int y) {
  const wxPoint origin = window_->CalcUnscrolledPosition(wxPoint(0, 0));
  const wxSize ppi = ScreenPpi();
  const DeviceMapping mapping{ppi.x, ppi.y, origin.x, origin.y};
  DispatchClick(
      layout_, [this]() -> const ReportState& { return session_.builder.report; }, mapping, x, y,
      [this](const ClickStep& step) {
        if (step.banner) {
          ShowHelp(kBannerHelpContext);
        } else {
          RunButton(step.button);
        }
      });
}

void CQlverMSGView::RunButton(ButtonId id) {
  // The buttons run the same handlers as the commands of the same names.
  wxCommandEvent event(wxEVT_MENU, WindowIdOf(CommandOfButton(id)));
  event.SetEventObject(window_);
  ProcessEventLocally(event);
}

bool CQlverMSGView::QueryClose() {
  switch (requests_.QueryClose(session_.busy)) {
    case ViewRequests::CloseStep::Close: return true;
    case ViewRequests::CloseStep::Refuse: return false;
    case ViewRequests::CloseStep::AskAbort: break;
  }
  if (platform::MessageBox(kAbortQuestion, kAbortTitle, platform::MbButtons::YesNo, platform::MbIcon::Question, 2) ==
      platform::MbAnswer::Yes) {
    SetAbortFlag();
    session_.closeAfterAbort = true;
  }
  return false;
}

bool CQlverMSGView::EndSession() {
  if (requests_.EndSession(CheckSession::CheckInProgress())) {
    Shutdown();
    return true;
  }
  // A check is running under this call: stop it, keep the Trusted List safe
  // now, and let the view go once the check has returned.
  SetAbortFlag();
  SaveTrustedList();
  return false;
}

void CQlverMSGView::ShowHelp(unsigned context) { TheApp().ShowHelp(context); }

AutoCheck& CQlverMSGView::AutoCheckMachine() {
  if (!autoCheck_) {
    const AppFolders& folders = App().folders;
    autoCheck_ = std::make_unique<AutoCheck>(folders.autoCheckDir, folders.checkedDir);
  }
  return *autoCheck_;
}

void CQlverMSGView::PostAutoCheckMessage() {
  TheApp().CallAfter([this] {
    // A check already running is not interrupted, nor a dialog; a later
    // tick posts again.
    if (!requests_.AutoCheckMessageMayRun(CheckSession::CheckInProgress(), ModalDialogs().AnyOpen())) return;
    AutoCheckMachine().OnAutoCheckMessage(session_, App().settings, [this] {
      const std::string source = session_.currentFile;  // CheckFileNow assigns currentFile from it
      return CheckFileNow(source);
    });
  });
}

// ---- commands

void CQlverMSGView::OnCheckSignature(wxCommandEvent&) {
  if (!requests_.MayOpenCheckDialog(report().flags.canCheck, CheckSession::CheckInProgress())) return;
  platform::FileChooserRequest request;
  request.title = kCheckDialogTitle;
  request.folder = App().settings.defInputDir;
  request.wildcard = CheckDialogWildcard();
  request.mustExist = true;
  const std::optional<platform::FileChooserAnswer> chosen = platform::ChooseFile(frame(), request);
  if (!chosen) return;
  session_.reportExists = false;
  session_.currentFile.clear();
  session_.ClearReport();
  CheckFileNow(chosen->path);
}

void CQlverMSGView::OnRecover(wxCommandEvent&) {
  if (!report().flags.canRecover) return;
  RecoverOriginalFile(session_, App().settings,
                      MakeRecoverFileDialog(frame(), [this](unsigned context) { ShowHelp(context); }));
}

void CQlverMSGView::OnOpenOrRun(wxCommandEvent&) {
  if (report().flags.canOpenOrRun) OpenOrRunFile(session_);
}

void CQlverMSGView::OnUnzip(wxCommandEvent&) {
  if (!report().flags.canUnzip) return;
  AppStartup& app = App();
  RunUnzip(frame(), session_.currentFile, &app.settings.defUnzipDir, app.folders.tempDir,
           [this](unsigned context) { ShowHelp(context); });
}

void CQlverMSGView::OnLookUp(wxCommandEvent&) {
  if (report().flags.canLookUp) LookUpSignature(session_);
}

void CQlverMSGView::OnRecentFile(wxCommandEvent& event) {
  const int index = CommandOfWindowId(event.GetId()) - kCmdRecentFile1;
  const auto& entries = TheApp().recentFiles().entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  TheApp().OpenDocument(entries[static_cast<std::size_t>(index)]);
}

void CQlverMSGView::OnAbort(wxCommandEvent&) {
  if (!report().flags.canAbort) return;
  if (platform::MessageBox(kAbortQuestion, kAbortTitle, platform::MbButtons::YesNo, platform::MbIcon::Question, 2) ==
      platform::MbAnswer::Yes)
    SetAbortFlag();
}

void CQlverMSGView::OnExit(wxCommandEvent&) {
  if (frame()) frame()->Close();
}

void CQlverMSGView::OnViewCertificates(wxCommandEvent&) {
  if (!report().flags.canViewCertificates) return;
  RunCertificateViewer(frame(), session_.certificates, trusted_, [this](unsigned context) { ShowHelp(context); });
  RebuildReport();
}

void CQlverMSGView::OnShellVerb(wxCommandEvent&) { ToggleVerifierShortcut(App().folders.homeDir); }

void CQlverMSGView::OnAdd(wxCommandEvent&) {
  if (!report().flags.canAdd) return;
  trusted_.Add(session_.builder.currentEntry);
  RebuildReport();
}

void CQlverMSGView::OnDelete(wxCommandEvent&) {
  if (!report().flags.canDelete) return;
  trusted_.Remove(session_.builder.currentEntry);
  RebuildReport();
}

void CQlverMSGView::OnListAll(wxCommandEvent&) {
  if (!report().flags.canList) return;
  // After a failed authentication check the list is written anew at exit,
  // with a fresh code.
  if (trusted_.listWarningShown()) trusted_.MarkChanged();
  const bool changed = RunTrustedList(frame(), trusted_, [this](unsigned context) { ShowHelp(context); });
  if (session_.reportExists && changed) RebuildReport();
}

void CQlverMSGView::OnHelpTopics(wxCommandEvent&) { ShowHelp(0); }

void CQlverMSGView::OnHelp(wxCommandEvent&) {
  // F1 in the main window: the help for the window and its report.
  ShowHelp(HelpContextOfResource(kMainResource));
}

void CQlverMSGView::OnContextHelp(wxCommandEvent&) {
  // Shift+F1: the help for the item clicked next.
  wxContextHelp help(frame(), true);
}

void CQlverMSGView::OnAbout(wxCommandEvent&) { ShowAboutBox(frame()); }

void CQlverMSGView::OnAutoCheckTimer(wxTimerEvent&) {
  // The view runs the one-shot timer and posts the message; the machines
  // decide what a tick and the message do.
  const ViewRequests::TickStep step = requests_.AutoCheckTick(ModalDialogs().AnyOpen());
  if (step == ViewRequests::TickStep::Stop) return;
  if (step == ViewRequests::TickStep::Poll && AutoCheckMachine().Tick().postMessage) PostAutoCheckMessage();
  autoCheckTimer_.StartOnce(500);
}

}  // namespace qlx
