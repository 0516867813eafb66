// One folder's entries with what each one is, for walks that decide for
// themselves what to follow: links are told apart from what they lead to.
// On Windows a reparse point (symbolic link, junction, mount point) counts
// as a link.
#pragma once

#include <string>
#include <vector>

namespace qlx::platform {

enum class EntryKind {
  File,          // a plain file
  Folder,
  LinkToFile,    // a link whose target is a plain file
  LinkToFolder,  // a link whose target is a folder
  Other,         // anything else: FIFO, socket, device, a dangling link
};

struct FolderListEntry {
  std::string name;  // bytes as the system gives them (UTF-8 on Windows), without the folder
  EntryKind kind = EntryKind::Other;
};

struct FolderListing {
  std::vector<FolderListEntry> entries;  // without "." and "..", in the system's order
  std::string error;                     // why the folder could not be read; empty when it was
};

// The entries of the folder `path` (which may itself be reached through a
// link). A failure while reading drops every entry and gives its reason.
FolderListing ListFolderEntries(const std::string& path);

}  // namespace qlx::platform
