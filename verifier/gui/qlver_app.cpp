#include "verifier/gui/qlver_app.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <wx/cshelp.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/image.h>

#include "platform/files.h"
#include "platform/gui/wx_messagebox.h"
#include "platform/messagebox.h"
#include "platform/temp_files.h"
#include "trust/trusted_list.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/pictures.h"
#include "verifier/gui/qlver_doc.h"
#include "platform/gui/wx_text.h"
#include "verifier/help_contexts.h"

namespace qlx {
namespace {

// A logoff or shutdown reaches a desktop program as SIGTERM (or SIGHUP when
// its terminal goes); it is handled like the end of a Windows session.
volatile std::sig_atomic_t g_endSessionAsked = 0;

void OnEndSessionSignal(int) { g_endSessionAsked = 1; }

// A failed check inside the toolkit is told on standard error: a dialog
// would stop the window in the middle of what it was doing.
void TellAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "qlver: assertion failed: %s(%d) in %s: %s %s\n", static_cast<const char*>(file.utf8_str()),
               line, static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

CQlverApp& TheApp() { return *static_cast<CQlverApp*>(wxTheApp); }

CQlverApp::CQlverApp() : recent_(VerifierProfile()), endSessionTimer_(this) {
  // Scroll bars that stay visible, as a report view has them (before the
  // toolkit starts; a user's own choice is kept).
  setenv("GTK_OVERLAY_SCROLLING", "0", 0);
}

CQlverApp::~CQlverApp() = default;

CQlverMSGView* CQlverApp::view() const {
  if (!docManager_) return nullptr;
  for (wxDocument* doc : docManager_->GetDocumentsVector()) {
    if (auto* v = dynamic_cast<CQlverMSGView*>(doc->GetFirstView())) return v;
  }
  return nullptr;
}

CQlverDoc* CQlverApp::document() const {
  if (!docManager_) return nullptr;
  for (wxDocument* doc : docManager_->GetDocumentsVector()) {
    if (auto* d = dynamic_cast<CQlverDoc*>(doc)) return d;
  }
  return nullptr;
}

bool CQlverApp::OnInit() {
  // The base class would parse the command line as wxWidgets options; the
  // verifier's command line is the program and optionally one file.
  wxSetAssertHandler(TellAssert);
  platform::InstallWxMessageBox();
  SetAppName("qlver");
  if (!InitInstance()) {
    // No window: wxWidgets does not call OnExit then, but the settings found
    // so far are still written.
    ExitInstance();
    return false;
  }
  return true;
}

bool CQlverApp::InitInstance() {
  // 1.-2. The profile key is fixed (AppStartup); the warning flag is clear.
  listWarningShown = false;
  // 3.-11. The program's folder, the user's profile folder, the first run's
  // Trusted List, the temporary, test, auto-check and checked folders.
  const std::string program = argc > 0 ? PathFromWx(argv[0]) : std::string("qlver");
  startup_.FindFolders(program, true);
  // What a killed Trusted List or settings save left behind.
  platform::RemoveStaleSaveFiles(startup_.folders.trustListPath);
  filesFolder_ = ProgramFilesFolder();
  Pictures().Load(filesFolder_ + "res/");

  // 12. Files waiting in the auto-check folder would be checked and deleted.
  if (startup_.AutoCheckFolderHasFiles() &&
      platform::MessageBox(startup_.AutoCheckQuestion(), AppStartup::kAutoCheckTitle, platform::MbButtons::YesNo,
                           platform::MbIcon::Warning, 2) != platform::MbAnswer::Yes)
    return false;

  // 13.-14. The recovered and unzipped folders and the remembered settings.
  startup_.FindOutputFoldersAndSettings(true);

  // 15. The recent-file list of three.
  recent_.Load();

  // 16. The single-document template.
  docManager_ = std::make_unique<wxDocManager>();
  new wxDocTemplate(docManager_.get(), "Signed file", "*", "", "", "Signed file", "Report",
                    CLASSINFO(CQlverDoc), CLASSINFO(CQlverMSGView));
  docManager_->SetMaxDocsOpen(1);
  frame_ = new CMainFrame(docManager_.get(), ToWx(WindowTitle("")));
  if (!frame_->Build()) {
    frame_->Destroy();
    frame_ = nullptr;
    return false;
  }
  SetTopWindow(frame_);
  wxHelpProvider::Set(new wxSimpleHelpProvider);

  // 17. The command line: the program, then optionally one file.
  std::string path;
  for (int i = 1; i < argc && path.empty(); ++i) {
    const std::string arg = PathFromWx(argv[i]);
    if (!arg.empty() && arg[0] != '-') path = arg;
  }
  if (!docManager_->CreateDocument(wxEmptyString, wxDOC_NEW) || !view()) return false;
  RecentFilesChanged();
  frame_->Show();
  view()->InitialUpdate();
  if (!path.empty()) OpenDocument(path);

  std::signal(SIGTERM, OnEndSessionSignal);
  std::signal(SIGHUP, OnEndSessionSignal);
  Bind(wxEVT_TIMER, &CQlverApp::OnEndSessionTimer, this, endSessionTimer_.GetId());
  endSessionTimer_.Start(200);
  Bind(wxEVT_QUERY_END_SESSION, &CQlverApp::OnQueryEndSession, this);
  Bind(wxEVT_END_SESSION, &CQlverApp::OnEndSession, this);
  return true;
}

int CQlverApp::OnExit() {
  ExitInstance();
  return wxApp::OnExit();
}

void CQlverApp::ExitInstance() {
  if (exitDone_) return;
  exitDone_ = true;
  endSessionTimer_.Stop();
  startup_.WriteSettings();
  // The framework's own exit: the recent-file list.
  if (docManager_) recent_.Save();
  help_.reset();
  docManager_.reset();
  platform::SetMessageBoxImpl(nullptr);
}

void CQlverApp::OpenDocument(const std::string& path) {
  if (CQlverDoc* doc = document()) doc->OnOpenDocument(ToWx(path));
}

void CQlverApp::RecentFilesChanged() {
  if (frame_) frame_->UpdateRecentFiles(recent_);
}

void CQlverApp::CloseHelp() { help_.reset(); }

void CQlverApp::ShowHelp(unsigned context) {
  if (!help_) {
    help_ = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, frame_);
    help_->SetTitleFormat("Quillseal Verifier Help - %s");
    helpLoaded_ = help_->AddBook(wxFileName(ToWx(filesFolder_ + "help/" + kHelpBook)), false);
  }
  if (!helpLoaded_) {
    platform::MessageBox("The help book cannot be found:\n" + filesFolder_ + "help/" + kHelpBook, "Help",
                         platform::MbButtons::Ok, platform::MbIcon::Warning);
    return;
  }
  const std::string target = context == 0 ? kHelpContentsPage : HelpPageForContext(context);
  const std::size_t hash = target.find('#');
  const std::string page = target.substr(0, hash);
  help_->Display(ToWx(page));
  if (hash != std::string::npos) {
    // The controller finds pages, not places in them: the page's anchor is
    // loaded into its window directly.
    if (wxHtmlHelpWindow* window = help_->GetHelpWindow()) {
      wxFileName file(ToWx(filesFolder_ + "help/" + page));
      window->GetHtmlWindow()->LoadPage(wxFileSystem::FileNameToURL(file) + "#" + ToWx(target.substr(hash + 1)));
    }
  }
}

void CQlverApp::OnEndSessionTimer(wxTimerEvent&) {
  if (!g_endSessionAsked) return;
  g_endSessionAsked = 0;
  CQlverMSGView* v = view();
  if (v && !v->EndSession()) return;  // the view goes once its check has returned
  if (frame_) frame_->Close(true);
}

void CQlverApp::OnQueryEndSession(wxCloseEvent& event) {
  // The Trusted List is saved and the temporary files go now; a running
  // check is aborted and the view stays until it has returned.
  if (CQlverMSGView* v = view()) v->EndSession();
  event.Skip(false);
}

void CQlverApp::OnEndSession(wxCloseEvent&) {
  if (CQlverMSGView* v = view(); v && CheckSession::CheckInProgress()) return;
  if (frame_) frame_->Close(true);
}

}  // namespace qlx

wxIMPLEMENT_APP(qlx::CQlverApp);
