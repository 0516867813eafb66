#include "verifier/actions/auto_check.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "platform/messagebox.h"

namespace qlx {
namespace {

constexpr std::uint32_t kNeverChosen = platform::kAttrDirectory | platform::kAttrHidden;

bool EndsWithIgnoringCase(const std::string& s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = s[s.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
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

bool IsPartialDownloadName(const std::string& name) {
  // Firefox and KDE (".part"), Chromium (".crdownload"), Safari and others
  // (".download"); LibreOffice's ".~lock.NAME#" begins with "." as well.
  if (name.empty() || name[0] == '.') return true;
  for (std::string_view end : {".part", ".crdownload", ".download"}) {
    if (EndsWithIgnoringCase(name, end)) return true;
  }
  return false;
}

bool IsAutoCheckCandidate(const platform::FolderEntry& e) {
  return (e.attributes & kNeverChosen) == 0 && e.size != 0 && !IsPartialDownloadName(e.name);
}

bool DeleteFileUnlessReadOnly(const std::string& path) {
  const auto attrs = platform::GetFileAttributes(path);
  if (!attrs || (*attrs & platform::kAttrReadOnly)) return false;
  return platform::DeleteFile(path);
}

AutoCheck::AutoCheck(std::string autoCheckDir, std::string checkedDir)
    : sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      openElsewhere(platform::FileOpenElsewhere),
      autoCheckDir_(std::move(autoCheckDir)),
      checkedDir_(std::move(checkedDir)) {}

AutoCheck::TickResult AutoCheck::Tick() {
  TickResult r;
  const bool checking = CheckSession::CheckInProgress();

  const auto entries = platform::ListFolder(autoCheckDir_);
  if (!entries || entries->empty()) {
    seen_.clear();
    return r;
  }
  // Every candidate is looked at, also during a check, so that what this
  // tick sees is what the next one compares with. A file open in another
  // process is not remembered: once closed it has to be seen unchanged by
  // two ticks.
  const bool mayChoose = !checking && !busy_;
  std::map<std::string, Seen> seen;
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const platform::FolderEntry& e = (*entries)[i];
    if (!IsAutoCheckCandidate(e)) continue;
    if (openElsewhere && openElsewhere(autoCheckDir_ + e.name) == platform::OpenElsewhere::Yes) continue;
    const Seen now{e.size, e.lastWrite};
    const auto before = seen_.find(e.name);
    const bool unchanged = before != seen_.end() && before->second.size == now.size &&
                           before->second.lastWrite == now.lastWrite;
    seen[e.name] = now;
    if (!index && mayChoose && unchanged) index = i;
  }
  seen_ = std::move(seen);
  if (!index) return r;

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
  // Never a check inside a running one: this file's turn comes after it,
  // posted again by the first tick after the check that finds it settled.
  if (CheckSession::CheckInProgress()) return MessageResult::Deferred;
  chosen_ = false;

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
    return MessageResult::Deferred;
  }

  // A file of the same name that arrives after this one has to settle anew.
  seen_.erase(source_.substr(autoCheckDir_.size()));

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
