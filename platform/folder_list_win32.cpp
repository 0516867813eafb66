#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <cwchar>

#include "platform/file_io.h"
#include "platform/folder_list.h"

namespace qlx::platform {
namespace {

// `path` with the separator its entries' names go after: "C:" (the current
// folder of drive C) stays as it is.
std::string EntryPrefix(const std::string& path) {
  const char last = path.back();
  if (last == '\\' || last == '/' || (path.size() == 2 && last == ':')) return path;
  return path + '\\';
}

// What a reparse point leads to, judged by opening its target.
EntryKind KindOfLink(const std::string& path) {
  FileInfo info;
  if (!FileInfoOf(path, &info)) return EntryKind::Other;
  if (info.folder) return EntryKind::LinkToFolder;
  return info.regular ? EntryKind::LinkToFile : EntryKind::Other;
}

}  // namespace

FolderListing ListFolderEntries(const std::string& path) {
  FolderListing out;
  if (path.empty()) {
    out.error = win32::ErrorText(ERROR_PATH_NOT_FOUND);
    return out;
  }
  // A long relative path (with room for an entry's name) is made full, since
  // only a full one takes the "\\?\" form that lifts MAX_PATH.
  std::string prefix = EntryPrefix(path);
  if (win32::Widen(prefix).size() + 255 >= MAX_PATH) {
    const std::string full = FullPath(path);
    if (!full.empty()) prefix = EntryPrefix(full);
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(win32::FilePath(prefix + "*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A drive's root has no "." or "..": when empty, nothing matches.
    if (err != ERROR_FILE_NOT_FOUND) out.error = win32::ErrorText(err);
    return out;
  }
  for (;;) {
    const std::wstring wide(data.cFileName, wcsnlen(data.cFileName, MAX_PATH));
    if (wide != L"." && wide != L"..") {
      FolderListEntry e;
      e.name = win32::Narrow(wide);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        e.kind = KindOfLink(prefix + e.name);
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        e.kind = EntryKind::Folder;
      } else {
        e.kind = EntryKind::File;
      }
      out.entries.push_back(std::move(e));
    }
    if (!FindNextFileW(find, &data)) {
      const DWORD err = GetLastError();
      if (err != ERROR_NO_MORE_FILES) {
        out.error = win32::ErrorText(err);
        out.entries.clear();
      }
      break;
    }
  }
  FindClose(find);
  return out;
}

}  // namespace qlx::platform
