/*
 * Turns operands, list records and folders into one stream of items, pulled a name at a time so
 * that nothing is read ahead of need beyond one buffer and the open folders. Each call to Next
 * first drains the stack of folders being walked, then takes the next operand, and after the last
 * of them the next list record. A name that is a folder is pushed on that stack, so its files come
 * out before the name that follows it. Failures go to the problem callback and also come back as
 * failed items, and the walk goes on after them.
 */
#include "cli/qlcheck/input_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/folder_list.h"

namespace qlx {

struct InputNames::Folder {
  std::string prefix;  // the folder's path with its final separator
  // The entries' names, each of a folder with the separator appended: sorted
  // so, the walk yields paths in byte order ("a.txt" before "a/b").
  std::vector<std::string> keys;
  // Keys before this index are used up; the walk resumes here once a subfolder is done.
  std::size_t next = 0;
};

namespace {

constexpr std::size_t kListBuffer = 1 << 16;

}  // namespace

InputNames::InputNames(Settings settings, std::function<void(const std::string&, const std::string&)> problem)
    : s_(std::move(settings)), problem_(std::move(problem)) {}

// Defined here because destroying the folder pointers needs the complete Folder type, which the
// header only declares.
InputNames::~InputNames() = default;

bool InputNames::Next(InputItem& item) {
  item.failed = false;
  item.regular = false;
  item.nameFrom = 0;
  if (NextFromFolders(item)) return true;
  std::string name;
  for (;;) {
    if (!NextName(name)) return false;
    if (name.empty()) {  // an empty name of the list, already told
      item.path.clear();
      item.failed = true;
      return true;
    }
    // False means a folder with no file anywhere below it, so the next name is tried.
    if (Expand(name, item)) return true;
  }
}

bool InputNames::NextName(std::string& name) {
  if (operand_ < s_.operands.size()) {
    name = s_.operands[operand_++];
    return true;
  }
  if (s_.listFd < 0 || listDone_) return false;
  if (listBuf_.empty()) listBuf_.resize(kListBuffer);
  name.clear();
  // Tells a last record without its separator from the end of the list: "a\nb" still yields "b",
  // while "a\n" ends after "a".
  bool any = false;
  for (;;) {
    if (listPos_ == listEnd_) {
      if (s_.beforeListRead) s_.beforeListRead();
      const long long n = s_.listFd == platform::kStandardInput
                              ? platform::ReadStandardInput(listBuf_.data(), listBuf_.size())
                              : platform::ReadSome(s_.listFd, listBuf_.data(), listBuf_.size());
      if (n <= 0) {
        if (n < 0) problem_(s_.listName, std::strerror(errno));
        listDone_ = true;
        if (!any) return false;  // the list's end, or a last name without its separator
        break;
      }
      listPos_ = 0;
      listEnd_ = static_cast<std::size_t>(n);
    }
    any = true;
    const char* from = listBuf_.data() + listPos_;
    const void* sep = std::memchr(from, s_.listSeparator, listEnd_ - listPos_);
    if (!sep) {
      // The record goes on past the buffer, so its start is kept and the next read appends to it.
      name.append(from, listEnd_ - listPos_);
      listPos_ = listEnd_;
      continue;
    }
    const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(sep) - from);
    name.append(from, len);
    // Skips the separator too: with "ab\ncd" at 0, len is 2 and the next record starts at 3.
    listPos_ += len + 1;
    break;
  }
  ++listEntry_;
  if (name.empty()) {
    problem_(s_.listName, "empty file name (entry " + std::to_string(listEntry_) + ")");
  } else if (name == "-") {
    name = "./-";  // a file of that name, not standard input
  }
  return true;
}

bool InputNames::Expand(const std::string& name, InputItem& item) {
  platform::FileInfo info;
  // A name that cannot be looked up passes through as an ordinary item, leaving the failure to
  // whoever opens it.
  if (s_.recursive && name != "-" && platform::FileInfoOf(name, &info) && info.folder) {
    if (!ReadFolder(name)) {
      item.path = name;
      item.failed = true;
      return true;
    }
    return NextFromFolders(item);
  }
  item.path = name;
  return true;
}

bool InputNames::NextFromFolders(InputItem& item) {
  while (!folders_.empty()) {
    Folder& top = *folders_.back();
    if (top.next == top.keys.size()) {
      folders_.pop_back();
      continue;
    }
    const std::string& key = top.keys[top.next++];
    if (key.back() == platform::kSep) {
      // Drops the key's separator, as ReadFolder adds its own: "d/" and "sub/" give "d/sub", then
      // the prefix "d/sub/".
      const std::string path = top.prefix + key.substr(0, key.size() - 1);
      if (!ReadFolder(path)) {
        item.path = path;
        item.failed = true;
        return true;
      }
      continue;
    }
    item.path.assign(top.prefix).append(key);
    item.regular = true;
    item.nameFrom = top.prefix.size();
    return true;
  }
  return false;
}

// Links to files are followed, links to folders are not; FIFOs, sockets and
// devices are never opened.
bool InputNames::ReadFolder(const std::string& path) {
  platform::FolderListing listing = platform::ListFolderEntries(path);
  if (!listing.error.empty()) {
    problem_(path, listing.error);
    return false;
  }
  auto folder = std::make_unique<Folder>();
  // The path must not be empty; Next filters empty names out before Expand.
  const char last = path.back();
  folder->prefix = last == platform::kSep || last == '/' ? path : path + platform::kSep;
  for (platform::FolderListEntry& e : listing.entries) {
    switch (e.kind) {
      case platform::EntryKind::File:
      case platform::EntryKind::LinkToFile: folder->keys.push_back(std::move(e.name)); break;
      case platform::EntryKind::Folder: folder->keys.push_back(std::move(e.name) + platform::kSep); break;
      case platform::EntryKind::LinkToFolder:
      case platform::EntryKind::Other: break;
    }
  }
  // Strings compare as unsigned bytes, so non-ASCII UTF-8 names sort after ASCII ones.
  std::sort(folder->keys.begin(), folder->keys.end());
  folders_.push_back(std::move(folder));
  return true;
}

}  // namespace qlx
