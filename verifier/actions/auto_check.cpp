#include "verifier/actions/auto_check.h"

#include <chrono>
#include <thread>

#include "platform/messagebox.h"

namespace qlx {
namespace {

constexpr std::uint32_t kNeverChosen = platform::kAttrDirectory | platform::kAttrHidden;

bool Eligible(const platform::FolderEntry& e) { return (e.attributes & kNeverChosen) == 0 && e.size != 0; }

// The chosen file is still there, not hidden and not empty.
bool StillWaiting(const std::string& path) {
  const auto attrs = platform::GetFileAttributes(path);
  const auto size = platform::FileSize(path);
  return attrs && (*attrs & kNeverChosen) == 0 && size && *size != 0;
}

// A restorer for the default input folder: a file from the auto-check folder
// never changes where the Check Signature dialog opens.
struct KeepInputDir {
  AppSettings& settings;
  std::string saved;
  explicit KeepInputDir(AppSettings& s) : settings(s), saved(s.defInputDir) {}
  ~KeepInputDir() { settings.defInputDir = saved; }
};

}  // namespace

std::optional<std::size_t> ChooseAutoCheckEntry(const std::vector<platform::FolderEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (Eligible(entries[i])) return i;
  }
  return std::nullopt;
}

bool DeleteFileUnlessReadOnly(const std::string& path) {
  const auto attrs = platform::GetFileAttributes(path);
  if (!attrs || (*attrs & platform::kAttrReadOnly)) return false;
  return platform::DeleteFile(path);
}

AutoCheck::AutoCheck(std::string autoCheckDir, std::string checkedDir)
    : sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      autoCheckDir_(std::move(autoCheckDir)),
      checkedDir_(std::move(checkedDir)) {}

AutoCheck::TickResult AutoCheck::Tick() {
  TickResult r;
  const bool checking = CheckSession::CheckInProgress();

  // A message that came during a check is delivered again, for the same file,
  // once the check has ended; a file that went away meanwhile leaves a fresh
  // poll to choose.
  if (deferred_ && !checking && !busy_) {
    deferred_ = false;
    if (chosen_ && StillWaiting(source_)) {
      r.postMessage = true;
      return r;
    }
  }

  const auto entries = platform::ListFolder(autoCheckDir_);
  if (!entries || entries->empty()) return r;
  const auto index = ChooseAutoCheckEntry(*entries);
  if (!index) return r;
  if (checking || busy_) return r;

  const std::string& name = (*entries)[*index].name;
  source_ = autoCheckDir_ + name;
  destination_ = checkedDir_ + name;
  chosen_ = true;
  if (*index != 0) {
    if (sleep) sleep(kLaterEntryWaitMs);
    r.waitedMs = kLaterEntryWaitMs;
  }
  r.postMessage = true;
  return r;
}

AutoCheck::MessageResult AutoCheck::OnAutoCheckMessage(CheckSession& session, AppSettings& settings,
                                                       const std::function<bool()>& startCheck) {
  // busy_ also covers a second message dispatched during this machine's own check.
  if (busy_ || state_ == State::Disabled || !chosen_) return MessageResult::Ignored;
  // Never a check inside a running one: this file's turn comes after it.
  if (CheckSession::CheckInProgress()) {
    deferred_ = true;
    return MessageResult::Deferred;
  }
  chosen_ = false;
  deferred_ = false;

  KeepInputDir keep(settings);
  busy_ = true;
  state_ = State::Handling;
  const std::string previousFile = session.currentFile;
  session.currentFile = source_;
  const bool started = startCheck ? startCheck() : session.StartCheck();
  if (!started) {
    // A file that was not checked is neither copied nor deleted: it waits
    // for a later tick.
    session.currentFile = previousFile;
    busy_ = false;
    state_ = State::Idle;
    chosen_ = true;
    deferred_ = true;
    return MessageResult::Deferred;
  }

  // The checked folder keeps only the copy made next.
  if (const auto old = platform::ListFolder(checkedDir_)) {
    for (const platform::FolderEntry& e : *old) {
      if (!(e.attributes & platform::kAttrDirectory)) platform::DeleteFile(checkedDir_ + e.name);
    }
  }

  if (!platform::CopyFile(source_, destination_, true)) {
    // Without the copy the source is the only one left: keep it.
    platform::MessageBox(CopyErrorText(source_, destination_), kCopyErrorTitle, platform::MbButtons::Ok,
                         platform::MbIcon::Error);
    Disable();
    return MessageResult::Disabled;
  }
  session.currentFile = destination_;

  if (!DeleteFileUnlessReadOnly(source_)) {
    platform::MessageBox(DeleteErrorText(source_), kDeleteErrorTitle, platform::MbButtons::Ok,
                         platform::MbIcon::Error);
    Disable();
    return MessageResult::Disabled;
  }
  busy_ = false;
  state_ = State::Idle;
  return MessageResult::Handled;
}

void AutoCheck::Disable() {
  // busy_ stays set: no further file is chosen until the program starts again.
  busy_ = true;
  state_ = State::Disabled;
}

std::string AutoCheck::DeleteErrorText(const std::string& source) {
  return "Error Deleting File:\n" + source +
         "\nThe auto-checking function is disabled. You must manually delete this file and re-start this program "
         "to re-enable the auto-checking function.";
}

std::string AutoCheck::CopyErrorText(const std::string& source, const std::string& destination) {
  return "Error Copying File:\n" + source + "\nto:\n" + destination +
         "\nThe file was checked and kept in the auto-check folder. The auto-checking function is disabled. "
         "Move this file to a safe place and re-start this program to re-enable the auto-checking function.";
}

}  // namespace qlx
