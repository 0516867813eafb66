// What the report view does with the requests that can reach it at any
// time, also in the middle of a check (its progress hook dispatches window
// messages) or while a dialog is open: a file to check from a drop, the
// document (command line, recent file) or a second instance's hand-over, the
// auto-check folder's tick and message, the Check Signature command, a close
// request and the end of the session. The view asks before it acts and does
// what the answer says; nothing here knows the window.
//
// The rules: never a check inside the running one (the latest request waits
// until that check has shown its report, then is asked for again); a
// hand-over and the auto-check folder wait while a dialog is open, whose
// contents a check would clear; after the view has shut down, or once the
// window is closing, no new check starts.
#pragma once

#include <optional>
#include <string>

namespace qlx {

class ViewRequests {
 public:
  // What to do with a request to check a file.
  enum class Step {
    Ignore,  // the view is shutting down or the window closing
    Wait,    // a check runs: kept as the latest request (see CheckReturned)
    Post,    // ask again after the current message (PostedRequest)
    Start,   // check it now
  };
  // A drop, the document or a delivered hand-over asks to check `path`.
  Step Request(const std::string& path, bool checkInProgress);
  // The posted request for `path` arrives.
  Step PostedRequest(const std::string& path, bool checkInProgress);
  // May a check start now (a posted request, the Check Signature dialog's
  // file, the auto-check folder's file)?
  bool MayStartNow(bool checkInProgress) const { return !checkInProgress && !shutDown_; }

  // A second instance hands `path` over: kept (the latest one) until
  // DeliverHandOver lets it through.
  void HandOver(const std::string& path);
  // The path to Request now, when one was handed over and no dialog is open;
  // asked again later (the hand-over channel's next look) otherwise.
  std::optional<std::string> DeliverHandOver(bool dialogOpen);

  // The Check Signature command may open its file dialog.
  bool MayOpenCheckDialog(bool canCheck, bool checkInProgress) const { return canCheck && !checkInProgress; }

  // The auto-check timer ticks.
  enum class TickStep {
    Stop,  // shut down: the timer is not started again
    Skip,  // a dialog is open: no look at the folder; the timer goes on
    Poll,  // look at the folder; the timer goes on
  };
  TickStep AutoCheckTick(bool dialogOpen) const;
  // The auto-check message arrives: may the machine take its file now? A
  // later tick posts it again when not.
  bool AutoCheckMessageMayRun(bool checkInProgress, bool dialogOpen) const {
    return !checkInProgress && !dialogOpen && !shutDown_;
  }

  // A check has returned (its report shown).
  struct AfterCheck {
    bool closeForEndSession = false;     // close the window now, unasked
    std::optional<std::string> request;  // Request this after the current message
  };
  AfterCheck CheckReturned();

  // The main window is asked to close.
  enum class CloseStep {
    Close,     // no check runs
    Refuse,    // a confirmed close is already under way
    AskAbort,  // ask the abort question; Yes aborts and closes after the report
  };
  CloseStep QueryClose(bool busy) const;
  // The close after an aborted check has been posted: the window is closing.
  void Closing() { closing_ = true; }

  // The session ends. True: shut down now (no check runs). False: a check
  // runs under this call; abort it, keep the Trusted List safe, and close
  // once it has returned (CheckReturned).
  bool EndSession(bool checkInProgress);

  // The view shuts down (Trusted List saved, temporary files deleted). True
  // the first time only.
  bool ShutDown();
  bool shutDown() const { return shutDown_; }

 private:
  std::optional<std::string> waiting_;    // asked for while a check ran
  std::optional<std::string> handedOver_;  // handed over, not yet let through
  bool shutDown_ = false;
  bool endSession_ = false;
  bool closing_ = false;
};

}  // namespace qlx
