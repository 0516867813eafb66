// How the report view's follow-up commands are wired to the code that does
// them (recover, open or run, unzip, the certificate viewer, the ID-server
// lookup, the Trusted List dialog, the Explorer verb, the auto-check folder).
// The view owns the state; each action borrows it through VerifierView. This
// header includes no toolkit header, so the actions may live in folders that
// are tested without a display.
//
// To wire an action: fill its member in InstallViewActions()
// (verifier/gui/view_actions_wiring.cpp) and link its library to qlver. The
// view has already tested the command's enable flag before it calls one; a
// member left empty makes its command do nothing.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace qlx {

class AppStartup;
class CheckSession;
class TrustedList;

// What an action may use of the report view.
class VerifierView {
 public:
  virtual ~VerifierView() = default;
  // The check state: currentFile, lastResult, the SignatureRecord, the
  // certificate list, the temporary files, the report and its flags.
  virtual CheckSession& Session() = 0;
  virtual TrustedList& Trusted() = 0;
  // Folders and the settings DefInputDir, DefOutputDir, DefUnzipDir and
  // RecoverChkRun, which actions may change (written at exit).
  virtual AppStartup& App() = 0;
  // The window that owns the action's dialogs and message boxes.
  virtual wxWindow* OwnerWindow() = 0;
  // Classifies the last check again and repaints (after a Trusted List change).
  virtual void RebuildReport() = 0;
  // Sets currentFile and runs StartCheck now. False, and nothing happens,
  // while another check is in progress.
  virtual bool CheckFileNow(const std::string& path) = 0;
  // Opens the help book at a help context number.
  virtual void ShowHelp(unsigned context) = 0;
  // Posts the auto-check message (handled after the current message, never
  // while a check is in progress).
  virtual void PostAutoCheckMessage() = 0;
};

struct ViewActions {
  std::function<void(VerifierView&)> recover;           // RecoverOriginalFile
  std::function<void(VerifierView&)> openOrRun;         // OpenOrRunFile
  std::function<void(VerifierView&)> unzip;             // the unzip dialog on currentFile
  std::function<void(VerifierView&)> lookUp;            // LookUpSignature
  std::function<void(VerifierView&)> viewCertificates;  // the viewer; the view rebuilds afterwards
  // The Trusted List dialog; returns whether it changed the list (the view
  // rebuilds the report then, when a check was made).
  std::function<bool(VerifierView&)> listAll;
  std::function<void(VerifierView&)> toggleShellVerb;   // Verifier Shortcut
  std::function<bool(VerifierView&)> shellVerbRegistered;  // its check mark
  // The auto-check timer's tick and the auto-check message.
  std::function<void(VerifierView&)> autoCheckTick;
  std::function<void(VerifierView&)> autoCheckMessage;
};

// The actions qlver runs with; filled once at start-up.
ViewActions& InstalledViewActions();
// Fills InstalledViewActions() with every action linked into the program.
void InstallViewActions();

}  // namespace qlx
