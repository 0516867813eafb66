// The auto-check folder: files that other programs save into it are checked
// one at a time, a copy of the last one is kept in the checked folder, and
// the file is removed from the auto-check folder.
//
// The window owns a one-shot timer and a private "auto-check" message; this
// machine decides what they do:
//   - at the view's initial update: start the timer with FirstInterval();
//   - on every timer tick: t = Tick(); when t.postMessage, post the auto-check
//     message to the view; then restart the timer with t.nextIntervalMs;
//   - when the auto-check message arrives: OnAutoCheckMessage(...).
// Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"

namespace qlx {

// Names a file is written under while it is still arriving (a browser's or
// an office program's partial download or lock file, and every name that
// begins with "."), which the folder never takes.
bool IsPartialDownloadName(const std::string& name);

// An entry a tick may take when it is also settled (AutoCheck::Tick): no
// folder, not hidden, not empty, and no partial-download name.
bool IsAutoCheckCandidate(const platform::FolderEntry& entry);

// Deletes a file unless it carries the read-only attribute: the system the
// verifier was made for refuses to delete read-only files, and a file the
// user protected must not vanish. (platform::DeleteFile removes any file, as
// POSIX allows.)
bool DeleteFileUnlessReadOnly(const std::string& path);

class AutoCheck {
 public:
  enum class State { Idle, Handling, Disabled };

  static constexpr int kTimerId = 1;
  static constexpr int kFirstIntervalMs = 1000;  // the first poll, after start-up
  static constexpr int kIntervalMs = 500;        // after each tick has been handled
  static constexpr int kLaterEntryWaitMs = 200;  // when the chosen entry is not the first listed

  // The two folders end with the separator.
  AutoCheck(std::string autoCheckDir, std::string checkedDir);

  static int FirstInterval() { return kFirstIntervalMs; }

  struct TickResult {
    bool postMessage = false;  // post the auto-check message to the view
    int waitedMs = 0;          // how long this tick waited before posting
    int nextIntervalMs = kIntervalMs;
  };
  // One poll of the folder: takes the first candidate, in the listing's
  // order, that has settled: no other process has it open (asked by
  // `openElsewhere`) and its size and last write time are those the
  // previous tick saw while it was closed as well; a file found open is
  // therefore taken at the second tick after it was closed, at the earliest. So a file that is still being written is never
  // taken after its first bytes, even though this system, unlike the one the
  // verifier was made for, lets a file another program holds open be
  // deleted. Chooses nothing while a check runs
  // (CheckSession::CheckInProgress()) or while a file is handled or the
  // function is disabled.
  TickResult Tick();

  enum class MessageResult {
    Handled,   // checked, copied and deleted
    Deferred,  // a check was running, or startCheck refused: delivered again by a later tick
    Ignored,   // nothing chosen, already handling, or disabled
    Disabled,  // checked, but the file could not be copied or deleted: the function is off
  };
  // The auto-check message. `startCheck` is the window's check start for
  // session.currentFile (which sets DefInputDir to the file's folder, as every
  // check start does) and returns whether the check ran; empty: the session's
  // own StartCheck(). settings.defInputDir is restored afterwards.
  MessageResult OnAutoCheckMessage(CheckSession& session, AppSettings& settings,
                                   const std::function<bool()>& startCheck);

  State state() const { return state_; }
  bool busy() const { return busy_; }  // the auto-check-busy flag
  const std::string& sourcePath() const { return source_; }
  const std::string& destinationPath() const { return destination_; }
  const std::string& autoCheckDir() const { return autoCheckDir_; }
  const std::string& checkedDir() const { return checkedDir_; }

  // How a tick waits; tests replace it to record the wait without sleeping.
  std::function<void(int ms)> sleep;
  // Whether another process has a file open: platform::FileOpenElsewhere.
  std::function<platform::OpenElsewhere(const std::string& path)> openElsewhere;

  // Texts of the two messages that switch the function off.
  static std::string DeleteErrorText(const std::string& source);
  static constexpr const char* kDeleteErrorTitle = "Error Deleting Temporary File";
  static std::string CopyErrorText(const std::string& source, const std::string& destination);
  static constexpr const char* kCopyErrorTitle = "Error Copying Checked File";

 private:
  void Disable();

  struct Seen {
    std::int64_t size = 0;
    std::uint64_t lastWrite = 0;
  };

  std::string autoCheckDir_;
  std::string checkedDir_;
  std::string source_;
  std::string destination_;
  bool busy_ = false;
  bool chosen_ = false;    // a tick has set source_ and destination_
  // What the previous tick saw of each candidate that was not open elsewhere.
  std::map<std::string, Seen> seen_;
  State state_ = State::Idle;
};

}  // namespace qlx
