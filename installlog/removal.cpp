// The removal engine shared by the uninstaller and the setup's rollback.
#include <cstring>

#include "installlog/install_log.h"
#include "installlog/log_reader.h"
#include "platform/files.h"
#include "platform/key_paths.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace qlx {
namespace {

using platform::RootKey;

enum class Pass { Files, Folders, Keys };

bool HasTag(const char* line, const char* tag) {
  return std::strncmp(line, tag, InstallLog::kTagLength) == 0;
}

// The registry tags of one group, in the order of the roots they name.
struct KeyTag {
  const char* tag;
  RootKey root;
};
constexpr KeyTag kGeneralKeyTags[] = {
    {InstallLog::kHKCR, RootKey::HKCR}, {InstallLog::kHKCU, RootKey::HKCU},
    {InstallLog::kHKLM, RootKey::HKLM}, {InstallLog::kHKUS, RootKey::HKU},
    {InstallLog::kHKCC, RootKey::HKCC}, {InstallLog::kHKDD, RootKey::HKDD},
};
constexpr KeyTag kUserKeyTags[] = {
    {InstallLog::kUKCR, RootKey::HKCR}, {InstallLog::kUKCU, RootKey::HKCU},
    {InstallLog::kUKLM, RootKey::HKLM}, {InstallLog::kUKUS, RootKey::HKU},
    {InstallLog::kUKCC, RootKey::HKCC}, {InstallLog::kUKDD, RootKey::HKDD},
};

// Puts a user's file back that the installation had replaced; nothing is
// overwritten (MoveFile refuses an existing target).
void RestoreKeptFile(const std::string& path) {
  if (path.empty()) return;
  const std::string kept = KeptCopyPath(path);
  if (!platform::MoveFile(kept, path)) return;
  platform::RemoveFolder(platform::FolderOfPath(kept));
}

// Acts on one whole line of the selected group and pass; anything else is
// passed over. Failures of single deletions are not reported.
void RemoveEntry(const char* line, int group, Pass pass) {
  const bool general = group == InstallLog::kGeneralGroup;
  const char* argument = line + InstallLog::kTagLength;  // only read after a tag matched
  switch (pass) {
    case Pass::Files:
      if (HasTag(line, general ? InstallLog::kFile : InstallLog::kUserFile)) {
        platform::DeleteFile(argument);
      } else if (general && HasTag(line, InstallLog::kKept)) {
        RestoreKeptFile(argument);
      }
      break;
    case Pass::Folders:
      if (HasTag(line, general ? InstallLog::kDir : InstallLog::kUserDir)) {
        platform::RemoveFolder(argument);
      }
      break;
    case Pass::Keys:
      for (const KeyTag& k : general ? kGeneralKeyTags : kUserKeyTags) {
        if (HasTag(line, k.tag)) {
          platform::DeleteKeyPath(k.root, argument);
          break;
        }
      }
      break;
  }
}

}  // namespace

int RemoveInstalledItems(std::FILE* log, int group) {
  if (!log) return 1;
  const bool selects = group == InstallLog::kGeneralGroup || group == InstallLog::kUserGroup;
  for (Pass pass : {Pass::Files, Pass::Folders, Pass::Keys}) {
    if (std::fseek(log, 0, SEEK_SET) != 0) return 1;
    char line[InstallLog::kLineBufferSize];
    bool inLongLine = false;
    LogPiece piece;
    while (ReadLogPiece(line, InstallLog::kLineReadSize, log, &piece)) {
      // A line too long for the buffer comes in pieces. None of them is
      // acted on: the first holds a cut-off path (which may name another,
      // existing file or key) and the rest are the middle of an argument.
      // Nor is a line whose text a NUL or a lone CR cuts short.
      const bool whole = !inLongLine && piece.endsLine && piece.clean;
      inLongLine = !piece.endsLine;
      if (selects && whole) RemoveEntry(line, group, pass);
    }
    if (std::ferror(log)) return 1;
  }
  return 0;
}

}  // namespace qlx
