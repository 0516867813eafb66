// The install log "deinst.lst": what the setup program created, one record a
// line, read back by the uninstaller and by the setup's own rollback.
//
// Line format: the first line is "Name:" + display name; every further line
// is a five-character tag followed directly by its argument up to the line
// end. Lines are written ending in CR LF; readers accept LF as well.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace qlx {

struct InstallLog {
  // The file name the setup program gives the log in the installation folder.
  static constexpr char kFileName[] = "deinst.lst";

  // Every tag is exactly this long and compared case-sensitively.
  static constexpr std::size_t kTagLength = 5;

  static constexpr char kName[] = "Name:";

  // General entries (group 0): the installation itself.
  static constexpr char kFile[] = "File:";
  static constexpr char kDir[] = "Dire:";
  static constexpr char kHKCR[] = "HKCR:";
  static constexpr char kHKCU[] = "HKCU:";
  static constexpr char kHKLM[] = "HKLM:";
  static constexpr char kHKUS[] = "HKUS:";
  static constexpr char kHKCC[] = "HKCC:";
  static constexpr char kHKDD[] = "HKDD:";
  // A file of the user's that the installation replaced: the argument is its
  // path; the setup program kept the user's copy at KeptCopyPath(path), and
  // removal puts it back once the installed file of that name is gone.
  static constexpr char kKept[] = "Kept:";
  // The folder, beside the replaced file, that holds the kept copy.
  static constexpr char kKeptFolder[] = ".qlx-kept";

  // User entries (group 1): the per-user settings the verifier creates.
  static constexpr char kUserFile[] = "UFil:";
  static constexpr char kUserDir[] = "UDir:";
  static constexpr char kUKCR[] = "UKCR:";
  static constexpr char kUKCU[] = "UKCU:";
  static constexpr char kUKLM[] = "UKLM:";
  static constexpr char kUKUS[] = "UKUS:";
  static constexpr char kUKCC[] = "UKCC:";
  static constexpr char kUKDD[] = "UKDD:";

  // Groups for RemoveInstalledItems; any other value selects nothing.
  static constexpr int kGeneralGroup = 0;
  static constexpr int kUserGroup = 1;

  // The line buffer the readers use, and the size passed to ReadLogLine:
  // a line is read at most kLineReadSize - 1 characters at a time.
  static constexpr int kLineBufferSize = 2000;
  static constexpr int kLineReadSize = 1999;
};

// Reads the next line of the open log into buffer (at most size - 1
// characters; a longer line comes back in several pieces) and cuts it at its
// first CR or LF. False at the end of the file (or on a read error), and when
// buffer/size/log cannot hold a line at all.
bool ReadLogLine(char* buffer, int size, std::FILE* log);

// Every whole line of the open log from its start, as the removal engine
// sees them: a line that a NUL, a lone CR or the 1998-character limit cuts
// is left out (the engine never acts on it). The "Name:" line is included.
std::vector<std::string> ReadWholeLines(std::FILE* log);

// Where the setup program keeps a user's file that it replaces:
// the file's folder + ".qlx-kept/" + its name.
std::string KeptCopyPath(const std::string& path);

// True when `text` can be a log line's argument: no CR, LF or NUL in it.
bool IsLogArgument(const std::string& text);

// Appends one record: tag, argument and a CR LF line end. Writing "Name:"
// first is the caller's business. 0 on success, -1 when the write failed or
// tag or argument hold a CR, LF or NUL (then nothing is written).
int WriteLogLine(std::FILE* log, const char* tag, const std::string& argument);

// Removes every entry of the group listed in the open log: first all files
// (and a "Kept:" line puts the user's file back, in file order, after the
// installed one has gone),
// then all folders (only empty ones go), then all registry keys, each in
// file order. The log is rewound before each pass and left open.
// 0 when the log was walked three times without a read error; 1 when it
// could not be rewound or a read error occurred. Whether each single
// deletion worked is not reported.
int RemoveInstalledItems(std::FILE* log, int group);

}  // namespace qlx
