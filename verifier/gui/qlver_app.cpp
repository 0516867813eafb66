#include "verifier/gui/qlver_app.h"

#include <cstdio>
#include <cstdlib>

#include <wx/cshelp.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/sysopt.h>
#include <wx/utils.h>

#include "platform/files.h"
#include "platform/instance_channel.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/session_end.h"
#include "platform/temp_files.h"
#include "trust/trusted_list.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/pictures/pictures.h"
#include "verifier/gui/qlver_doc.h"
#include "platform/gui/wx_text.h"
#include "verifier/help_contexts.h"
#include "verifier/qlver_command_line.h"

namespace qlx {
namespace {

// The file named after "--", which the toolkit never saw.
std::string& FileAfterSeparator() {
  static std::string file;
  return file;
}

// The verifier's command line: the program, then optionally one file (what
// the toolkit left of the arguments before "--", else the one after it).
std::string CommandLineFile(int argc, const wxCmdLineArgsArray& argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(PathFromWx(argv[i]));
  const std::string file = ParseQlverCommandLine(args).file;
  return file.empty() ? FileAfterSeparator() : file;
}

// How often the running verifier looks for files handed over, and how long
// a second one tries to hand its file over while the first is starting.
constexpr int kChannelPollMs = 200;
constexpr int kHandOverTries = 50;
constexpr int kHandOverPauseMs = 100;

// The lock of the one verifier, beside the channel's socket (the user's own
// folder, the name carrying the display); in the home folder when there is
// no such folder.
void CreateChecker(wxSingleInstanceChecker& checker, const std::string& socketPath) {
  // The checker tells of a stale lock it replaced, or of a folder it cannot
  // write, as log messages: boxes at start-up that would tell the user nothing.
  wxLogNull quiet;
  if (!socketPath.empty()) {
    const std::string folder = platform::FolderOfPath(socketPath);
    std::string name = socketPath.substr(folder.size());
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0) name.resize(name.size() - 5);
    if (checker.Create(ToWx(name + ".instance"), ToWx(folder))) return;
  }
  std::string display = wxGetenv("DISPLAY") ? std::string(wxString(wxGetenv("DISPLAY")).utf8_str()) : "none";
  for (char& c : display) {
    if (c == '/' || c == ':') c = '_';
  }
  checker.Create("qlver-" + wxGetUserId() + "-" + ToWx(display));
}

// A failed check inside the toolkit is told on standard error: a dialog
// would stop the window in the middle of what it was doing.
void TellAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "qlver: assertion failed: %s(%d) in %s: %s %s\n", static_cast<const char*>(file.utf8_str()),
               line, static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

CQlverApp& TheApp() { return *static_cast<CQlverApp*>(wxTheApp); }

void CQlverApp::SetFileAfterSeparator(const std::string& file) { FileAfterSeparator() = file; }

CQlverApp::CQlverApp() : recent_(VerifierProfile()), endSessionTimer_(this), channelTimer_(this) {
  // Scroll bars that stay visible, as a report view has them (before the
  // toolkit starts; a user's own choice is kept).
  if (!platform::EnvironmentValue("GTK_OVERLAY_SCROLLING")) platform::SetEnvironmentValue("GTK_OVERLAY_SCROLLING", "0");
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
  // An interrupt or a kill removes the check's temporary files; the end of
  // the session is caught again below, once the window can act on it.
  platform::InstallTempFileCleanup();
  // What runs of the user's programs that died left behind, wherever.
  platform::StartTempFileRecord();
  SetAppName("qlver");
  if (!InitInstance()) {
    // No window: wxWidgets does not call OnExit then, but the settings found
    // so far are still written.
    ExitInstance();
    return false;
  }
  return true;
}

int CQlverApp::OnRun() { return handedOverOnly_ ? 0 : wxApp::OnRun(); }

bool CQlverApp::ClaimInstance(const std::string& file) {
  channel_ = std::make_unique<platform::InstanceChannel>();
  for (int attempt = 0; attempt < kHandOverTries; ++attempt) {
    // Made anew each time: the checker judges once, when it is made.
    checker_ = std::make_unique<wxSingleInstanceChecker>();
    CreateChecker(*checker_, channel_->socketPath());
    if (!checker_->IsAnotherRunning()) {
      primary_ = true;
      channel_->Listen();
      Bind(wxEVT_TIMER, &CQlverApp::OnChannelTimer, this, channelTimer_.GetId());
      channelTimer_.Start(kChannelPollMs);
      return true;
    }
    if (file.empty() ? channel_->AskToRaise() : channel_->Send(file)) return false;
    // The running one may not listen yet: it is starting.
    wxMilliSleep(kHandOverPauseMs);
  }
  // It never answered: a window of this process's own, which leaves the
  // auto-check folder to the running one (both save the Trusted List
  // merging, so neither undoes the other's changes).
  std::fprintf(stderr, "qlver: the verifier already running does not answer; this one starts on its own\n");
  return true;
}

void CQlverApp::OnChannelTimer(wxTimerEvent&) {
  if (channel_) {
    for (std::string& item : channel_->Receive()) handedOver_.push_back(std::move(item));
  }
  DeliverHandedOver();
}

void CQlverApp::DeliverHandedOver() {
  CQlverMSGView* v = view();
  if (!windowReady_ || !frame_ || !v) return;
  const std::vector<std::string> items = std::move(handedOver_);
  handedOver_.clear();
  for (const std::string& item : items) {
    RaiseMainWindow();
    if (!item.empty()) v->HandOver(item);
  }
  v->DeliverHandOver();
}

void CQlverApp::RaiseMainWindow() {
  if (!frame_) return;
  if (frame_->IsIconized()) frame_->Iconize(false);
  frame_->Show();
  frame_->Raise();
}

bool CQlverApp::InitInstance() {
  // One verifier per user and display: a second one hands its file over
  // before it does anything else (no question about the auto-check folder,
  // no settings, no window).
  const std::string path = CommandLineFile(argc, argv);
  if (!ClaimInstance(path)) {
    handedOverOnly_ = true;
    return true;
  }
  // 1.-2. The profile key is fixed (AppStartup); the Trusted List's warning
  // is its own, clear for the list the view makes.
  // 3.-11. The program's folder, the user's profile folder, the first run's
  // Trusted List, the temporary, test, auto-check and checked folders.
  startup_.FindFolders(true);
  // What a killed Trusted List or settings save left behind.
  platform::RemoveStaleSaveFiles(startup_.folders.trustListPath);
  filesFolder_ = ProgramFilesFolder();
  Pictures().Load(filesFolder_ + "res/");

  // 12. Files waiting in the auto-check folder would be checked and deleted
  // (only by the verifier that polls it).
  if (primary_ && startup_.AutoCheckFolderHasFiles() &&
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

  // 17. The command line's file (found above).
  if (!docManager_->CreateDocument(wxEmptyString, wxDOC_NEW) || !view()) return false;
  RecentFilesChanged();
  // Large enough for the longest report, or where the user left it.
  frame_->ApplyPlacement(startup_.settings.window, view()->LongestReportSize());
  frame_->Show();
  view()->InitialUpdate();
  if (!path.empty()) OpenDocument(path);
  windowReady_ = true;
  DeliverHandedOver();  // what came while the window was being made

  platform::CatchSessionEnd();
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
  channelTimer_.Stop();
  startup_.WriteSettings();
  // The framework's own exit: the recent-file list.
  if (docManager_) recent_.Save();
  help_.reset();
  docManager_.reset();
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
    // The book's pages are HTML by their names, whatever the system's file
    // types say: on Windows the toolkit would ask HKCR\.html for its
    // "Content Type", and where a program registered the type without one
    // every page showed as its HTML source.
    wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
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
  if (!platform::EndOfSessionAsked()) return;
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
