#include "verifier/actions/recover.h"

#include "platform/associations.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "signing/original_name.h"

namespace qlx {
namespace {

using platform::MbButtons;
using platform::MbIcon;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A name typed without any extension gets the dialog's default extension, as
// the system's save dialog does; the lone "." of an extension-less original
// adds nothing.
std::string WithDefaultExtension(const std::string& path, const std::string& ext) {
  const std::size_t nameStart = path.rfind(platform::kSep);
  const std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
  if (name.empty() || name.find('.') != std::string::npos || ext.size() < 2 || ext[0] != '.') return path;
  return path + ext;
}

void Warn(const std::string& text, const std::string& title) {
  platform::MessageBox(text, title, MbButtons::Ok, MbIcon::Warning);
}

void ApplyTimes(const std::string& target, const SignatureRecord& record) {
  static const char* const kText =
      "Failed to set file time. The recovered file\nmay not have the same time as the original one.";
  static const char* const kTitle = "Warning - Cannot set file time";
  // The times are set by path: the owner may set them without write access,
  // so a read-only copy still gets them. The file must exist, as the open for
  // writing required.
  if (!platform::FileExists(target)) {
    Warn(kText, kTitle);
    return;
  }
  const std::uint64_t creation = record.creationTime.Ticks();
  const std::uint64_t access = record.lastAccessTime.Ticks();
  const std::uint64_t write = record.lastWriteTime.Ticks();
  const std::uint64_t* c = record.creationTime.Recorded() ? &creation : nullptr;
  const std::uint64_t* a = record.lastAccessTime.Recorded() ? &access : nullptr;
  const std::uint64_t* w = record.lastWriteTime.Recorded() ? &write : nullptr;
  if ((c || a || w) && !platform::SetFileTimes(target, c, a, w)) Warn(kText, kTitle);
}

void ApplyAttributes(const std::string& target, const SignatureRecord& record) {
  if (record.fileAttributes == kNoAttributes) {
    Warn("File attributes not available. The recovered file\nmay not have the same attributes as the original one.",
         "Warning - File attibutes not available");
  } else if (!platform::SetFileAttributes(target, record.fileAttributes)) {
    Warn("Failed to set file attributes. The recovered file\nmay not have the same attributes as the original one.",
         "Warning - Cannot set file attibutes");
  }
}

}  // namespace

std::string RecoveredExtension(const std::string& originalName) {
  const std::size_t dot = originalName.rfind('.');
  return dot == std::string::npos ? std::string(".") : originalName.substr(dot);
}

RecoverDialogRequest MakeRecoverDialogRequest(const SignatureRecord& record, const std::string& checkedPath,
                                              const AppSettings& settings) {
  RecoverDialogRequest r;
  // The signed file wrote the recorded name: only its last component, and
  // never one that climbs out of the chosen folder, becomes the file's name.
  const std::string name = SafeOriginalName(record.originalName, checkedPath);
  const std::string ext = RecoveredExtension(name);
  r.filterText = "(*" + ext + ")";
  r.filterPattern = "*" + ext;
  r.defaultExtension = ext;
  r.initialFolder = settings.defOutputDir;
  r.initialName = name.substr(0, 259);  // the name field's 260-character buffer
  r.recoverAndRun = settings.recoverChkRun != 0;
  return r;
}

RecoverOutcome RecoverOriginalFile(const CheckSession& session, AppSettings& settings, const RecoverDialog& dialog) {
  RecoverOutcome out;
  if (!session.builder.report.flags.canRecover) return out;
  const SignatureRecord& record = session.record;

  const RecoverDialogRequest request = MakeRecoverDialogRequest(record, session.currentFile, settings);
  platform::SetCurrentFolder(settings.defOutputDir);
  const std::optional<RecoverDialogAnswer> answer = dialog ? dialog(request) : std::nullopt;
  if (!answer || answer->path.empty()) {
    out.result = RecoverResult::Cancelled;
    return out;
  }
  settings.recoverChkRun = answer->recoverAndRun ? 1 : 0;
  const std::string target = platform::FullPath(WithDefaultExtension(answer->path, request.defaultExtension));
  out.target = target;
  settings.defOutputDir = platform::FolderOfPath(target);

  if (platform::EnsureFolderPath(settings.defOutputDir, true) == 0) {
    out.result = RecoverResult::FolderFailed;
    return out;
  }
  if (!platform::CopyFile(session.originalTemp, target, true)) {
    Warn("Error saving the recovered original file as:\n" + target, "Error Saving Recovered Original File");
    out.result = RecoverResult::CopyFailed;
    return out;
  }
  // The copy came from a temporary file that only its owner may read; the
  // recovered file is the user's and gets what any new file of the user gets
  // (the read-only attribute below then takes the write bits away).
  platform::SetNewFileMode(target);
  // Times first: a read-only attribute set afterwards must not stop them.
  ApplyTimes(target, record);
  ApplyAttributes(target, record);
  out.result = RecoverResult::Recovered;

  if (answer->recoverAndRun) {
    std::string extension;
    std::vector<std::string> command = platform::FindOpenCommand(target, &extension);
    if (EqualsIgnoringCase(extension, ".exe")) command = {target};
    out.command = command;
    if (!command.empty()) out.started = platform::StartCommand(command, platform::FolderOfPath(target));
  }
  return out;
}

std::vector<std::string> OpenOrRunCommand(const std::string& currentFile, std::uint32_t typeFlags) {
  if (platform::FileKindOf(currentFile) == platform::kFileKindExe) {
    std::vector<std::string> command = {currentFile};
    if (typeFlags & kTypeSelfExtracting) command.push_back("-q");
    return command;
  }
  std::string extension;
  return platform::FindOpenCommand(currentFile, &extension);
}

OpenOrRunOutcome OpenOrRunFile(const CheckSession& session) {
  OpenOrRunOutcome out;
  if (!session.builder.report.flags.canOpenOrRun) return out;
  out.command = OpenOrRunCommand(session.currentFile, session.record.typeFlags);
  if (out.command.empty()) {
    platform::MessageBox("Error finding application or command to open file:\n" + session.currentFile,
                         "Error Finding Command", MbButtons::Ok, MbIcon::Error);
    out.result = OpenOrRunResult::NoCommand;
    return out;
  }
  out.result = platform::StartCommand(out.command, platform::FolderOfPath(session.currentFile))
                   ? OpenOrRunResult::Started
                   : OpenOrRunResult::StartFailed;
  return out;
}

}  // namespace qlx
