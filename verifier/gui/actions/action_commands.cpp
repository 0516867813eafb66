#include "verifier/gui/actions/action_commands.h"

#include <memory>
#include <string>

#include "verifier/actions/auto_check.h"
#include "verifier/actions/lookup.h"
#include "verifier/actions/recover.h"
#include "verifier/actions/shell_verb.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"
#include "verifier/gui/actions/recover_file_dialog.h"

namespace qlx {
namespace {

// The auto-check machine of the view: made at the first tick, when the view
// knows its folders, and kept as long as that view lives (its flags, the
// disabled state above all, last for the whole run).
class ViewAutoCheck {
 public:
  AutoCheck& For(VerifierView& view) {
    if (!machine_ || view_ != &view) {
      const AppFolders& folders = view.App().folders;
      machine_ = std::make_unique<AutoCheck>(folders.autoCheckDir, folders.checkedDir);
      view_ = &view;
    }
    return *machine_;
  }

 private:
  std::unique_ptr<AutoCheck> machine_;
  const VerifierView* view_ = nullptr;
};

}  // namespace

void InstallActionCommands(ViewActions& actions) {
  actions.recover = [](VerifierView& view) {
    RecoverOriginalFile(view.Session(), view.App().settings,
                        MakeRecoverFileDialog(view.OwnerWindow(), [&view](unsigned context) { view.ShowHelp(context); }));
  };
  actions.openOrRun = [](VerifierView& view) { OpenOrRunFile(view.Session()); };
  actions.lookUp = [](VerifierView& view) { LookUpSignature(view.Session()); };
  actions.toggleShellVerb = [](VerifierView& view) { ToggleVerifierShortcut(view.App().folders.homeDir); };
  actions.shellVerbRegistered = [](VerifierView&) { return VerifierShortcutOn(); };

  // The view runs the one-shot timer (1000 ms first, 500 ms after each tick)
  // and posts the message; what a tick and the message do is decided here.
  auto autoCheck = std::make_shared<ViewAutoCheck>();
  actions.autoCheckTick = [autoCheck](VerifierView& view) {
    if (autoCheck->For(view).Tick().postMessage) view.PostAutoCheckMessage();
  };
  actions.autoCheckMessage = [autoCheck](VerifierView& view) {
    AutoCheck& machine = autoCheck->For(view);
    CheckSession& session = view.Session();
    machine.OnAutoCheckMessage(session, view.App().settings, [&view, &session] {
      const std::string source = session.currentFile;  // CheckFileNow assigns currentFile from it
      return view.CheckFileNow(source);
    });
  };
}

}  // namespace qlx
