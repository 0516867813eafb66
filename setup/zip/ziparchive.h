// The setup program's reader for its ZIP archive ("data1.qlz"): finds the
// central directory, creates the folders the member names contain, writes
// every member (stored or deflated) into the target folder, checks each
// file's CRC-32 and gives it the member's time. Nothing else of the format
// is supported: no encryption, no spanning, no other methods, no Zip64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace qlx {

// Results.
constexpr int kExtractOk = 0;
constexpr int kExtractUnknownMethod = 1;  // from ExtractEntry
constexpr int kExtractFailed = 2;         // unreadable archive, bad record, read/write/data/CRC failure
constexpr int kExtractNoMemory = 6;       // from ExtractEntry: the decoder's buffers
constexpr int kExtractFolderFailed = 53;  // a folder could not be created
constexpr int kExtractNoSpace = 28;       // the target's file system is too full

// Message texts and titles the extraction shows.
inline constexpr char kZipReadErrorText[] = "Error reading zip file!";
inline constexpr char kZipReadErrorTitle[] = "Error";
inline constexpr char kUnknownMethodTitle[] = "Unknown Compression Method!";
inline constexpr char kCrcErrorTitle[] = "CRC check error!";
inline constexpr char kCreateFolderErrorTitle[] = "Error Creating Directory";
// Shown with the member's name (control characters written out) when that
// name is absolute or climbs out of
// the target folder with a ".." level, holds a control character, is the
// install log's own or was cut to 260 characters and so became a folder's.
inline constexpr char kUnsafeNameTitle[] = "Unsafe File Name!";
// Shown with the names of two members whose data overlap.
inline constexpr char kOverlapTitle[] = "Damaged Archive!";
// Shown when the file system of the target cannot hold the files.
inline constexpr char kNoSpaceTitle[] = "Not Enough Disk Space";
// The text of that message before anything is written: the figures.
std::string NoSpaceText(const std::string& folder, std::uint64_t needed, std::uint64_t available);

// The setup program moves a file it replaces aside to its name + this
// suffix until the installation is complete; no member may carry it.
inline constexpr char kReplacedSuffix[] = ".qlx-old";

// Member names are read up to this many characters; the rest is skipped.
constexpr std::size_t kMaxMemberName = 260;
// The range of the progress bar.
constexpr int kProgressRange = 128;

// The progress window: a modeless window that exists from just after the
// target folder was entered to the end of ExtractArchive. Its form (the
// setup program's resource 102) lives with the setup program; tests use
// their own. The bar's position is count * 128 / archive size, where count
// is the number of archive bytes processed so far.
class ExtractProgress {
 public:
  virtual ~ExtractProgress() = default;
  // caption: "Installing files to: " + target;
  // archiveText (static 1002): "Decompressing: " + archive path.
  virtual void Open(const std::string& caption, const std::string& archiveText) = 0;
  // Static 1003: "Extracting: " + member name.
  virtual void SetCurrent(const std::string& text) = 0;
  // The bar, 0 to kProgressRange, and the count it was computed from.
  virtual void SetPosition(int position, std::int64_t count) = 0;
  // Handles the window messages waiting; called before each member.
  virtual void HandleMessages() = 0;
  virtual void Close() = 0;
};

// Receives the full path (target folder + member name) of every file the
// extraction is about to create, before it is created, so that a failed
// installation can remove it: the setup program writes it as the install
// log's "File:" line. An empty function records nothing.
using ExtractLogFn = std::function<void(const std::string& path)>;

// Extracts every member of sourceFolder + archiveName into destFolder
// ("/" is put between and after where missing). 0 on success; otherwise
// the failing step's result: 2 for a missing or unreadable archive, a failed
// read, a bad record, an unusable target folder, an unsafe member name or
// members that overlap; 28 when the declared sizes do not fit on the target's
// file system (checked before anything is written) or a write found it full;
// 53 for a member's folder that cannot be created or a folder level that is
// a symbolic link; 1, 2 or 6 from ExtractEntry. The files already written stay (each was passed to `log`).
int ExtractArchive(const std::string& sourceFolder, const std::string& archiveName,
                   const std::string& destFolder, const ExtractLogFn& log,
                   ExtractProgress* progress = nullptr);

// The names of the archive's members as the extraction reads them (local
// headers, at most 260 characters, native separators), nothing written.
// 0, or 2 as ExtractArchive for an unreadable archive or a bad record.
int ListMemberNames(const std::string& sourceFolder, const std::string& archiveName,
                    std::vector<std::string>* names);

// The local file header fields the extraction uses (after the bit-3 rule:
// with flag bit 3 the CRC-32 and compressed size come from the central
// directory).
struct ZipLocalHeader {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  // The most the member may write (with flag bit 3 the directory's, else the
  // smaller of the two); one byte more is a data error.
  std::uint32_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
};

// One run of the extraction: the open archive with its current position,
// the folder that member names are relative to, and the progress count,
// which runs over the whole archive.
struct ExtractionRun {
  int archiveFd = -1;
  std::int64_t position = 0;     // the archive's current position
  std::int64_t archiveSize = 0;  // for the progress position
  platform::OpenFolder* folder = nullptr;  // member names are relative to this folder
  ExtractProgress* progress = nullptr;
  std::int64_t progressCount = 0;
  std::size_t decodedSinceStep = 0;  // deflated input not yet counted (steps of 2000)
};

// Writes the member at the run's current position to `name` (relative to
// the run's folder; a file there is removed and created anew, never written
// through a link), at most header.uncompressedSize bytes, checks its CRC-32
// and sets its last-write time from the header. 0 success; 1 unknown method;
// 2 read, write, data, size or CRC failure; 6 out of memory in the decoder;
// 28 the file system is full (said so, not as a CRC error).
int ExtractEntry(ExtractionRun& run, const ZipLocalHeader& header, const std::string& name);

// Creates every folder level of `path` up to `length` characters: the text
// before each "/" (after the first character) is made a folder; one that
// exists already is fine. A last component without a final "/" is left
// alone (it is a file name). 0, or 53 after the message "Error Creating
// Directory" with the partial path.
int CreateFolderLevels(const std::string& path, std::size_t length = std::string::npos);

// True when a member name would be written outside the target folder: an
// absolute name ("/" or "\" first, or a drive letter and ":") or one with a
// ".." level ("/" and "\" both count as separators).
bool IsUnsafeMemberName(const std::string& name);

// True for names the setup program keeps for itself: the install log
// ("deinst.lst" in any letter case, with anything after it, in the target
// itself) and the places where replaced and kept files wait.
bool IsReservedMemberName(const std::string& name);

}  // namespace qlx
