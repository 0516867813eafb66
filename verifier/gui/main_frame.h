// CMainFrame: the verifier's main window: the menus, the toolbar of nine
// pictures, the status bar with its message pane and key indicators, and
// the progress bar that lives inside the first pane while a check runs.
#pragma once

#include <wx/docview.h>
#include <wx/cshelp.h>
#include <wx/timer.h>

#include "verifier/window_placement.h"

namespace qlx {

class RecentFileList;
class ProgressStrip;

class CMainFrame : public wxDocParentFrame {
 public:
  CMainFrame(wxDocManager* manager, const wxString& title);
  // Menus, toolbar and status bar; false when the toolbar or the status bar
  // cannot be made.
  bool Build();

  // The recent-file entries of the File menu, from the list.
  void UpdateRecentFiles(const RecentFileList& list);

  // The progress bar over the first status pane at its full height, less
  // an eighth of its width at each side; range 0 to 100. The pane's text is
  // taken away while it is shown and comes back after.
  void ShowProgress();
  void SetProgress(int percent);
  void HideProgress();
  bool progressShown() const { return progress_ != nullptr; }
  int progressValue() const;
  // The progress bar's rectangle in the status bar (empty when not shown).
  wxRect progressRect() const;

  // The toolbar's and the menus' greying follows the commands' enable rules
  // now (not only at the next idle time), and the toolbar is drawn anew.
  void UpdateCommandStates();

  void ToggleToolbar();
  void ToggleStatusBar();

  // Before the window is first shown: the bars as remembered, then the
  // remembered rectangle (brought back onto a screen) or, without one, a
  // window whose client area is `wantedClient` (less what the screen
  // lacks), centred; then the maximised state.
  void ApplyPlacement(const WindowPlacement& placement, wxSize wantedClient);
  // What the settings keep at exit: the rectangle the window has when not
  // maximised, the maximised state and the bars.
  WindowPlacement CurrentPlacement() const;

 protected:
  // The status bar tells assistive technology its message pane's text.
  wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

 private:
  void OnClose(wxCloseEvent& event);
  void OnHelpEvent(wxHelpEvent& event);
  void OnStatusSize(wxSizeEvent& event);
  void OnKeyTimer(wxTimerEvent& event);
  // Every command's greying and check mark, by its enable rule.
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void PlaceProgress();
  void OnMoveOrSize(wxEvent& event);

  wxMenu* fileMenu_ = nullptr;
  int recentShown_ = 0;
  ProgressStrip* progress_ = nullptr;
  wxTimer keyTimer_;
  wxRect normalRect_;  // the rectangle while neither maximised nor minimised
};

}  // namespace qlx
