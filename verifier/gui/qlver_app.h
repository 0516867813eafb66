// CQlverApp: start-up (folders, the first run's Trusted List, the
// auto-check question, settings, the recent-file list, the document
// template, the command line) and exit (the settings written back).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include "verifier/app_folders.h"
#include "verifier/main_frame_model.h"

class wxHtmlHelpController;
class wxSingleInstanceChecker;

namespace qlx::platform {
class InstanceChannel;
}

namespace qlx {

class CMainFrame;
class CQlverDoc;
class CQlverMSGView;

class CQlverApp : public wxApp {
 public:
  CQlverApp();
  ~CQlverApp() override;

  // The file named after "--" on the command line, which the toolkit is not
  // shown (qlver_main.cpp); the command line's file when no other comes first.
  static void SetFileAfterSeparator(const std::string& file);

  bool OnInit() override;  // InitInstance
  int OnRun() override;    // at once when the file went to the running verifier
  int OnExit() override;   // ExitInstance

  // True in the one verifier of this user and display (the first started):
  // only that one polls the auto-check folder.
  bool primaryInstance() const { return primary_; }
  // Brings the main window to the front (also from a minimised state).
  void RaiseMainWindow();

  AppStartup& startup() { return startup_; }
  RecentFileList& recentFiles() { return recent_; }
  CMainFrame* mainFrame() const { return frame_; }
  CQlverMSGView* view() const;
  CQlverDoc* document() const;
  // Where the program's res/ and help/ folders are (ends in "/").
  const std::string& filesFolder() const { return filesFolder_; }

  // Opens `path` as the document: the view checks it.
  void OpenDocument(const std::string& path);
  // Help at a context number, or the contents page for 0.
  void ShowHelp(unsigned context);
  // Closes the help window with its controller, before the main window it
  // belongs to is destroyed (afterwards the controller would hold a
  // destroyed window).
  void CloseHelp();
  // Shows the recent-file list in the File menu again.
  void RecentFilesChanged();

 private:
  bool InitInstance();
  void ExitInstance();
  // Becomes the one verifier of the user and display, or hands `file` (or,
  // when empty, the request to come to the front) to the one running. False
  // when it was handed over: this process then ends with exit status 0.
  bool ClaimInstance(const std::string& file);
  void OnChannelTimer(wxTimerEvent&);
  // What second verifiers handed over, once the window is there.
  void DeliverHandedOver();
  void OnEndSessionTimer(wxTimerEvent&);
  void OnQueryEndSession(wxCloseEvent& event);
  void OnEndSession(wxCloseEvent& event);

  AppStartup startup_;
  RecentFileList recent_;
  std::unique_ptr<wxDocManager> docManager_;
  CMainFrame* frame_ = nullptr;
  std::unique_ptr<wxHtmlHelpController> help_;
  bool helpLoaded_ = false;
  std::string filesFolder_;
  bool exitDone_ = false;
  wxTimer endSessionTimer_;
  std::unique_ptr<wxSingleInstanceChecker> checker_;
  std::unique_ptr<platform::InstanceChannel> channel_;
  wxTimer channelTimer_;
  std::vector<std::string> handedOver_;  // "" asks only for the window to come to the front
  bool primary_ = false;
  bool handedOverOnly_ = false;
  bool windowReady_ = false;
};

// The running application.
CQlverApp& TheApp();

}  // namespace qlx
