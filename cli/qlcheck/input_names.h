// The names qlcheck checks, one at a time and in order: the command line's,
// the lines or NUL-ended records of a list (--files-from, -0), and with
// --recursive every regular file below a named folder in byte order of its
// path. Memory stays bounded by a folder's entries and the depth, never by the
// number of files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qlx {

struct InputItem {
  std::string path;
  // Not a file to check: a folder that could not be read or an empty name in
  // the list, already told through the problem callback. It counts as an
  // error.
  bool failed = false;
  // Found to be a regular file (or a link to one) by the folder walk.
  bool regular = false;
  // From the folder walk: where the entry's name begins in `path` (what
  // comes before is its folder, with the separator); 0 otherwise.
  std::size_t nameFrom = 0;
};

class InputNames {
 public:
  struct Settings {
    std::vector<std::string> operands;  // as given; "-" is standard input unless listFd is it
    int listFd = -1;                    // --files-from, open; -1: none
    std::string listName;               // how the list is named in a problem
    char listSeparator = '\n';          // '\0' with --null
    bool recursive = false;
    // Called before each read of the list, which may wait for its writer.
    std::function<void()> beforeListRead;
  };
  // `problem(name, why)` tells one problem (on standard error).
  InputNames(Settings settings, std::function<void(const std::string&, const std::string&)> problem);
  ~InputNames();

  // The next item; false when there are no more.
  bool Next(InputItem& item);

 private:
  struct Folder;
  bool NextName(std::string& name);
  bool Expand(const std::string& name, InputItem& item);
  bool NextFromFolders(InputItem& item);
  bool ReadFolder(const std::string& path);

  Settings s_;
  std::function<void(const std::string&, const std::string&)> problem_;
  std::size_t operand_ = 0;
  std::vector<std::unique_ptr<Folder>> folders_;  // the walk's open folders, innermost last
  std::vector<char> listBuf_;
  std::size_t listPos_ = 0, listEnd_ = 0;
  std::uint64_t listEntry_ = 0;
  bool listDone_ = false;
};

}  // namespace qlx
