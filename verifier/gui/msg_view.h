// CQlverMSGView: the report view, the only view of the main window. It owns
// the check state (CheckSession), the Trusted List and the report's layout;
// it draws the report into its scrolling window, takes dropped files, runs
// the commands of the menus, the toolbar and the report's buttons, and
// drives a check with its progress bar.
#pragma once

#include <memory>
#include <string>

#include <wx/docview.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include "trust/trusted_list.h"
#include "verifier/gui/accessible/report_accessibility.h"
#include "verifier/actions/auto_check.h"
#include "verifier/check_session.h"
#include "verifier/layout/report_layout.h"
#include "verifier/report_focus.h"
#include "verifier/view_requests.h"

namespace qlx {

class AppStartup;
class CMainFrame;
class CQlverMSGView;

// The scrolling window the view draws into.
class ReportWindow : public wxScrolledCanvas {
 public:
  ReportWindow(wxWindow* parent, CQlverMSGView* view);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  CQlverMSGView* view_;
};

class CQlverMSGView : public wxView {
 public:
  CQlverMSGView();
  ~CQlverMSGView() override;

  // wxView
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC*) override {}
  bool OnClose(bool deleteWindow) override;

  TrustedList& Trusted() { return trusted_; }
  // Folders and the settings DefInputDir, DefOutputDir, DefUnzipDir and
  // RecoverChkRun, which the commands may change (written at exit).
  AppStartup& App();
  // Classifies the last check again and repaints (after a Trusted List change).
  void RebuildReport();
  // Sets currentFile and runs StartCheck now. False, and nothing happens,
  // while another check is in progress.
  bool CheckFileNow(const std::string& path);
  // Opens the help book at a help context number.
  void ShowHelp(unsigned context);

  // Once, when the main window first shows the view.
  void InitialUpdate();
  // A path to check from the document (command line, recent file) or a
  // drop: checked after the current message; while a check runs, the
  // latest request waits until that check has shown its report.
  void RequestCheck(const std::string& path);
  void OnDroppedFiles(const wxArrayString& files);
  // A file a second "qlver FILE" handed over: checked as a dropped file is
  // (after a running check, the latest one waiting), and not while a dialog
  // is open, whose contents a check would clear; DeliverHandOver, called
  // again later, starts it once none is.
  void HandOver(const std::string& path);
  void DeliverHandOver();
  // The window's client size in pixels that shows the longest report (the
  // Attention report of a notarized file with every action button and the
  // auto-check folder's hint) without scrolling, at the window's font.
  wxSize LongestReportSize();
  // The close request of the main window: true when it may close now.
  // During a check it asks the abort question instead.
  bool QueryClose();
  // The end of the session: never destroys the view under a running check.
  // Returns true when the window may close now.
  bool EndSession();
  bool busy() const { return session_.busy; }

  // The layout, for the window.
  void Paint(wxDC& dc);
  void Click(int x, int y);
  ReportLayout& layout() { return layout_; }
  // The keyboard: Tab (forward) and Shift+Tab move the focus ring over the
  // drawn buttons; Enter and Space press the focused one.
  void MoveFocus(bool forward);
  void PressFocused();
  ButtonId focusedButton() const { return focus_.focused(); }
  // The report's context menu at `where` (window pixels), and its commands:
  // the report as qlcheck prints it, and its Signature ID, on the clipboard.
  void ShowContextMenu(const wxPoint& where);
  void CopyReportText();
  void CopySignatureId();
  const ReportState& report() const { return session_.builder.report; }
  ReportWindow* window() const { return window_; }
  CMainFrame* frame() const;

  // The progress hook's work, at most every few milliseconds.
  void Progress(std::int64_t done, std::int64_t total);

 private:
  void RunCheck();
  void ReportChanged();
  void UpdateLayout();
  void ApplyScrollSizes();
  void SetWindowTitle();
  void RunButton(ButtonId id);
  void ScrollToFocused();
  void DrawFocusRing(wxDC& dc);
  void MakeAccessible();
  void Shutdown();
  // Saves the Trusted List without undoing another verifier's save.
  void SaveTrustedList();
  CheckUi Ui();
  // The auto-check machine, made at the first tick (its flags, the disabled
  // state above all, last for the whole run).
  AutoCheck& AutoCheckMachine();
  // Posts the auto-check message (handled after the current message, never
  // while a check or a dialog is in progress).
  void PostAutoCheckMessage();

  // Commands.
  void OnCheckSignature(wxCommandEvent&);
  void OnRecover(wxCommandEvent&);
  void OnOpenOrRun(wxCommandEvent&);
  void OnUnzip(wxCommandEvent&);
  void OnLookUp(wxCommandEvent&);
  void OnRecentFile(wxCommandEvent&);
  void OnAbort(wxCommandEvent&);
  void OnExit(wxCommandEvent&);
  void OnViewCertificates(wxCommandEvent&);
  void OnShellVerb(wxCommandEvent&);
  void OnAdd(wxCommandEvent&);
  void OnDelete(wxCommandEvent&);
  void OnListAll(wxCommandEvent&);
  void OnHelpTopics(wxCommandEvent&);
  void OnHelp(wxCommandEvent&);
  void OnContextHelp(wxCommandEvent&);
  void OnAbout(wxCommandEvent&);
  void OnAutoCheckTimer(wxTimerEvent&);

  CheckSession session_;
  TrustedList trusted_;
  ReportLayout layout_;
  ReportFocus focus_;
  // The Trusted List failed its check at start, and how many of its entries
  // the shown report counted: the copied text then carries qlcheck's note.
  bool listFailed_ = false;
  int trustHits_ = 0, reportTrustHits_ = 0;
  ReportWindow* window_ = nullptr;
  // The report as assistive technology reads it (made with the window).
  std::unique_ptr<ReportAccessibility> accessibility_;
  wxTimer autoCheckTimer_;
  std::unique_ptr<AutoCheck> autoCheck_;
  // What a request that arrives now leads to (a check, a wait, nothing).
  ViewRequests requests_;
  int progressShown_ = -1;

  wxDECLARE_DYNAMIC_CLASS(CQlverMSGView);
  wxDECLARE_EVENT_TABLE();
};

// The screen's resolution in the toolkit's logical pixels (those the view
// draws in), read once (96 per inch when it cannot be read).
wxSize ScreenPpi();

// The view that a check is running in (for the progress hook), else null.
CQlverMSGView* CheckingView();

}  // namespace qlx
