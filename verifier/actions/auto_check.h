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

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"

namespace qlx {

// The index of the entry a tick takes from a folder listing (in the order the
// listing gives them): the first that is neither a folder nor hidden and is
// not empty; nullopt when there is none.
std::optional<std::size_t> ChooseAutoCheckEntry(const std::vector<platform::FolderEntry>& entries);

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
  // One poll of the folder. Chooses nothing while a check runs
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

  // Texts of the two messages that switch the function off.
  static std::string DeleteErrorText(const std::string& source);
  static constexpr const char* kDeleteErrorTitle = "Error Deleting Temporary File";
  static std::string CopyErrorText(const std::string& source, const std::string& destination);
  static constexpr const char* kCopyErrorTitle = "Error Copying Checked File";

 private:
  void Disable();

  std::string autoCheckDir_;
  std::string checkedDir_;
  std::string source_;
  std::string destination_;
  bool busy_ = false;
  bool chosen_ = false;    // a tick has set source_ and destination_
  bool deferred_ = false;  // a message arrived during a check
  State state_ = State::Idle;
};

}  // namespace qlx
