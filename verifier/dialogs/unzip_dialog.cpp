/*
 * Runs the Unzip dialog on plain members, with hooks to the real controls: Read pulls the user's
 * input in, Write pushes the members out. Start registers the object as the current dialog,
 * through which the component's callback finds it. Unzip makes the target the current folder and
 * calls the component, whose output returns through ShowUnzipMessage to AppendMessage. That pumps
 * window messages, so ExitOrAbort can run inside Unzip; unzipBusy and unzipAborted link the two.
 */
#include "verifier/dialogs/unzip_dialog.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/paths.h"

namespace qlx {

namespace {

UnzipDialogLogic* currentUnzipDialog = nullptr;

void DoNothingSound() {}

}  // namespace

std::string ConvertUnzipLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Neighbours come from the input, not from out: in LF CR LF the first LF gives CR LF, the CR
    // is dropped, and the last LF still sees a CR before it and is copied alone.
    const bool crBefore = i > 0 && text[i - 1] == '\r';
    const bool lfBefore = i > 0 && text[i - 1] == '\n';
    const bool lfAfter = i + 1 < text.size() && text[i + 1] == '\n';
    if ((c == '\n' && !crBefore) || (c == '\r' && !lfAfter)) {
      out += "\r\n";
    } else if (c == '\r' && lfAfter && lfBefore) {
      // dropped: the LF before it already ended the line
    } else {
      out += c;
    }
  }
  return out;
}

void TrimUnzipMessages(std::string& messages) {
  // A single message longer than the box would otherwise keep it above its
  // limit, so the trim repeats; each round drops at least kTrimFrom
  // characters, and the search starts inside the text (its size is above
  // kTrimAbove).
  while (messages.size() > kTrimAbove) {
    const std::size_t lf = messages.find('\n', kTrimFrom);
    messages.erase(0, lf == std::string::npos ? kTrimFrom : lf + 1);
  }
}

std::string FolderFromChooserPath(const std::string& path) {
  std::string folder = path;
  const std::size_t last = folder.rfind(platform::kSep);
  // The min keeps an empty path from growing by a NUL character. Without a separator one character
  // stays, so "name" becomes "n" plus the separator.
  folder.resize(last == std::string::npos ? std::min<std::size_t>(1, folder.size()) : last + 1);
  if (folder.empty() || folder.back() != platform::kSep) folder += platform::kSep;
  return folder;
}

UnzipDialogLogic* CurrentUnzipDialog() { return currentUnzipDialog; }

int ShowUnzipMessage(void*, unsigned long, const char* text) {
  if (currentUnzipDialog) currentUnzipDialog->AppendMessage(text);
  return 0;
}

UnzipDialogLogic::~UnzipDialogLogic() {
  if (currentUnzipDialog == this) currentUnzipDialog = nullptr;
}

void UnzipDialogLogic::Read() {
  if (hooks_.readControls) hooks_.readControls();
}

void UnzipDialogLogic::Write() {
  if (hooks_.writeControls) hooks_.writeControls();
}

void UnzipDialogLogic::Start(std::string* defUnzipDir, std::string tempDir, Hooks hooks) {
  defUnzipDir_ = defUnzipDir;
  tempDir_ = std::move(tempDir);
  hooks_ = std::move(hooks);
  caption_ = "Unzipping - [" + zipPath + "]";
  targetFolder = defUnzipDir_ ? *defUnzipDir_ : std::string();
  alwaysOverwrite = 1;
  unzipBusy = 0;
  unzipAborted = 0;
  statusText = kUnzipStatusAtStart;
  Write();
  currentUnzipDialog = this;
}

void UnzipDialogLogic::FolderChosen(const std::string& chooserPath) {
  const std::string folder = FolderFromChooserPath(chooserPath);
  if (defUnzipDir_) *defUnzipDir_ = folder;
  targetFolder = folder;
  Write();
}

UnzipRequest UnzipDialogLogic::MakeRequest() {
  UnzipRequest r;
  r.print = ShowUnzipMessage;
  r.sound = DoNothingSound;
  r.logStream = nullptr;
  r.workArea = workArea_.data();
  r.window = hooks_.window;
  r.parentWindow = hooks_.parentWindow;
  r.overwriteAll = alwaysOverwrite;
  r.reserved64 = 1;
  r.nameCount = 1;
  // The request borrows zipPath, workArea_ and names_, so this object must live, and zipPath stay
  // unchanged, until the component returns.
  r.zipPath = zipPath.c_str();
  r.names = names_;
  return r;
}

void UnzipDialogLogic::Unzip() {
  // The pump inside the component's callback could bring Enter here again.
  if (unzipBusy) return;
  Read();
  if (targetFolder.empty()) {
    platform::MessageBox(kNoFolderText, kNoFolderTitle, platform::MbButtons::Ok, platform::MbIcon::Warning);
    return;
  }
  if (defUnzipDir_) *defUnzipDir_ = targetFolder;
  statusText.clear();
  messages = kUnzipStartLine;
  unzipBusy = 1;
  unzipAborted = 0;
  Write();

  // Built after Read, so overwriteAll has the check box's present value. The target is not in the
  // request; it is passed on as the current folder.
  UnzipRequest request = MakeRequest();
  std::string finalLine;
  if (platform::EnsureFolderPath(targetFolder, true) == 0) {
    finalLine = "ERROR! Target folder: " + targetFolder + "\r\ndoes not exist and cannot be created.";
  } else if (!platform::SetCurrentFolder(targetFolder)) {
    // Unzipping anyway would write into whatever folder was current before.
    finalLine = "ERROR! Target folder: " + targetFolder + "\r\ncannot be entered.";
  } else {
    const std::string logPath = tempDir_ + kUnzipLogName;
    // A log that cannot be opened does not stop the unzip; the component then gets a null stream.
    std::FILE* log = std::fopen(logPath.c_str(), "wb");
    request.logStream = log;
    DllProcessZipFiles(&request);
    if (log) {
      std::fclose(log);
      platform::DeleteFile(logPath);
    }
    finalLine = unzipAborted ? kUnzipAbortedLine : kUnzipFinishedLine;
  }
  statusText.clear();
  AppendMessage(finalLine.c_str());
  // Cleared only after the final message, whose Write still shows the busy state; the Write below
  // brings back Unzip and Exit.
  unzipBusy = 0;
  Write();
}

bool UnzipDialogLogic::ExitOrAbort() {
  if (!unzipBusy) return true;
  if (platform::MessageBox(kAbortUnzipText, kAbortUnzipTitle, platform::MbButtons::YesNo,
                           platform::MbIcon::Question, 2) == platform::MbAnswer::Yes) {
    UnzipAbort();
    unzipAborted = 1;
  }
  // False even after Yes, since Unzip is still on the call stack and has to return first.
  return false;
}

int UnzipDialogLogic::AppendMessage(const char* text) {
  // The pump comes before Read, so that what the user types during it reaches the members and is
  // not overwritten by Write.
  if (hooks_.pumpMessages) hooks_.pumpMessages();
  const char* t = text ? text : "";
  std::string converted = ConvertUnzipLineEnds(t);
  Read();
  statusText = t;
  messages += converted;
  TrimUnzipMessages(messages);
  Write();
  return 0;
}

}  // namespace qlx
