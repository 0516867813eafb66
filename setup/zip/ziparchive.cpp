#include "setup/zip/ziparchive.h"

#include <algorithm>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "installlog/install_log.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "setup/zip/crc32.h"
#include "setup/zip/inflate.h"

namespace qlx {
namespace {

using platform::kSep;
using platform::MbButtons;
using platform::MbIcon;

constexpr std::size_t kEndSearch = 32000;  // the end record is looked for in this tail
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kStoredPiece = 16384;
constexpr std::size_t kProgressStep = 2000;

inline std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads `size` bytes at `offset`; fewer only at the end of the file.
// -1 on a failed read.
long ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const long long n = platform::ReadAt(fd, static_cast<char*>(buffer) + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool ReadExactly(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  return ReadAt(fd, buffer, size, offset) == static_cast<long>(size);
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  const int error = platform::WriteAll(fd, data, size);
  if (error != 0) errno = error;
  return error == 0;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) platform::CloseFile(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void AdvanceProgress(ExtractionRun& run, std::int64_t bytes) {
  run.progressCount += bytes;
  if (run.progress == nullptr) return;
  std::int64_t position = run.archiveSize > 0 ? run.progressCount * kProgressRange / run.archiveSize : 0;
  if (position > kProgressRange) position = kProgressRange;
  run.progress->SetPosition(static_cast<int>(position), run.progressCount);
}

// The member's data straight from the archive, 4096 bytes a read.
class ArchiveSource : public InflateSource {
 public:
  explicit ArchiveSource(ExtractionRun& run) : run_(run) {}
  long Read(unsigned char* buffer, std::size_t size) override {
    const long n = ReadAt(run_.archiveFd, buffer, size, run_.position);
    if (n < 0) {
      platform::MessageBox(kZipReadErrorText, kZipReadErrorTitle, MbButtons::Ok, MbIcon::None);
      return -1;
    }
    run_.position += n;
    return n;
  }
  // Every 2000 bytes consumed, over the whole run, advance the count by 2000.
  void Consumed(std::size_t bytes) override {
    run_.decodedSinceStep += bytes;
    std::int64_t steps = 0;
    while (run_.decodedSinceStep >= kProgressStep) {
      run_.decodedSinceStep -= kProgressStep;
      ++steps;
    }
    if (steps > 0) AdvanceProgress(run_, steps * static_cast<std::int64_t>(kProgressStep));
  }

 private:
  ExtractionRun& run_;
};

// Writes a member's bytes, never more than its declared uncompressed size:
// the first byte beyond it ends the member as a data error, so a small
// member cannot fill the disk.
class FileSink : public InflateSink {
 public:
  FileSink(int fd, std::uint32_t& crc, std::uint64_t limit) : fd_(fd), crc_(crc), limit_(limit) {}
  bool Write(const unsigned char* data, std::size_t size) override {
    bool fits = true;
    if (size > limit_ - written_) {
      size = static_cast<std::size_t>(limit_ - written_);
      fits = false;
      oversize_ = true;
    }
    crc_ = Crc32Update(crc_, data, size);
    if (size > 0 && !WriteAll(fd_, data, size)) {
      writeErrno_ = errno;
      return false;
    }
    written_ += size;
    return fits;
  }
  bool oversize() const { return oversize_; }
  int writeErrno() const { return writeErrno_; }

 private:
  int fd_;
  std::uint32_t& crc_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  bool oversize_ = false;
  int writeErrno_ = 0;
};

bool IsNoSpace(int error) { return platform::IsOutOfSpace(error); }

// The member's DOS date and time, taken as local time, as the file's
// last-write time. An invalid date or time sets nothing.
void SetMemberTime(int fd, std::uint16_t date, std::uint16_t time) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  tm.tm_isdst = -1;
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > kDays[tm.tm_mon] || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59)
    return;
  const int year = tm.tm_year + 1900;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (tm.tm_mon == 1 && tm.tm_mday == 29 && !leap) return;
  struct tm local = tm;
  std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) {
    struct tm asUtc = tm;
    t = static_cast<std::time_t>(platform::UtcSecondsOf(asUtc));  // no local-time conversion: the local value as it is
  }
  platform::SetLastWriteTime(fd, static_cast<std::int64_t>(t));
}

// CreateFolderLevels relative to `folder` (null: the path as it is).
// With `ownLevelsOnly` (the levels of a member name) a level that exists as
// a symbolic link is refused, so that no member is written through a link.
int CreateFolderLevelsAt(platform::OpenFolder* folder, const std::string& path, std::size_t length,
                         bool ownLevelsOnly) {
  if (length > path.size()) length = path.size();
  for (std::size_t i = 1; i < length; ++i) {
    if (path[i] != kSep) continue;
    const std::string partial = path.substr(0, i);
    const bool ok = folder ? folder->MakeFolder(partial, ownLevelsOnly)
                           : platform::CreateFolder(partial) || platform::GetFileAttributes(partial).has_value();
    if (!ok) {
      platform::MessageBox(partial, kCreateFolderErrorTitle, MbButtons::Ok, MbIcon::Error);
      return kExtractFolderFailed;
    }
  }
  return 0;
}

std::string WithFinalSeparator(std::string path) {
  if (path.empty() || path.back() != kSep) path += kSep;
  return path;
}

// Reads a member name: at most 260 characters, "/" as the native
// separator. (A name holding a NUL byte is refused before it is used.)
std::string MemberName(const unsigned char* bytes, std::size_t length) {
  std::string name(reinterpret_cast<const char*>(bytes), length);
  for (char& c : name)
    if (c == '/') c = kSep;
  return name;
}

// The name as a message shows it: control bytes written out visibly.
std::string VisibleName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool EndsWithIgnoringCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && EqualsIgnoringCase(s.substr(s.size() - tail.size()), tail);
}

// One member as the directory and its local header describe it.
struct MemberPlan {
  ZipLocalHeader header;
  std::string rawName;        // the name's bytes as read (at most 260)
  bool nameCut = false;       // the name was longer than 260 characters
  std::int64_t start = 0;     // the local header
  std::int64_t dataStart = 0;
  std::int64_t dataEnd = 0;   // dataStart + compressed size
};

// Reads every directory entry and its local header before anything is
// written. 2 for a failed read, a short read or a wrong signature.
int ReadMemberPlans(ExtractionRun& run, std::int64_t directory, unsigned entries, std::int64_t adjustment,
                    std::vector<MemberPlan>* plans) {
  unsigned char record[kCentralEntrySize];
  unsigned char name[kMaxMemberName];
  for (unsigned entry = 0; entry < entries; ++entry) {
    // The central-directory entry: its CRC-32, sizes and the local header's
    // offset.
    if (!ReadExactly(run.archiveFd, record, kCentralEntrySize, directory) || Le32(record) != 0x02014B50u)
      return kExtractFailed;
    directory += kCentralEntrySize;
    const std::uint32_t centralCrc = Le32(record + 16);
    const std::uint32_t centralSize = Le32(record + 20);
    const std::uint32_t centralUncompressed = Le32(record + 24);
    const std::uint16_t centralNameLength = Le16(record + 28);
    const std::uint16_t centralExtraLength = Le16(record + 30);
    const std::uint16_t centralCommentLength = Le16(record + 32);
    const std::uint32_t localOffset = Le32(record + 42);
    const std::size_t centralNameRead = std::min<std::size_t>(centralNameLength, kMaxMemberName);
    if (!ReadExactly(run.archiveFd, name, centralNameRead, directory)) return kExtractFailed;
    directory += centralNameLength + centralExtraLength + centralCommentLength;

    // The local header.
    MemberPlan plan;
    plan.start = adjustment + localOffset;
    if (plan.start < 0 || !ReadExactly(run.archiveFd, record, kLocalHeaderSize, plan.start) ||
        Le32(record) != 0x04034B50u)
      return kExtractFailed;
    ZipLocalHeader& header = plan.header;
    header.flags = Le16(record + 6);
    header.method = Le16(record + 8);
    header.time = Le16(record + 10);
    header.date = Le16(record + 12);
    header.crc32 = Le32(record + 14);
    header.compressedSize = Le32(record + 18);
    header.uncompressedSize = Le32(record + 22);
    header.nameLength = Le16(record + 26);
    header.extraLength = Le16(record + 28);
    if (header.flags & 0x0008) {  // sizes and CRC follow the data: take the directory's
      header.crc32 = centralCrc;
      header.compressedSize = centralSize;
      header.uncompressedSize = centralUncompressed;
    } else {
      // The smaller of the two declared sizes bounds what may be written.
      header.uncompressedSize = std::min(header.uncompressedSize, centralUncompressed);
    }
    const std::size_t nameRead = std::min<std::size_t>(header.nameLength, kMaxMemberName);
    if (!ReadExactly(run.archiveFd, name, nameRead, plan.start + static_cast<std::int64_t>(kLocalHeaderSize)))
      return kExtractFailed;
    plan.rawName.assign(reinterpret_cast<const char*>(name), nameRead);
    plan.nameCut = header.nameLength > kMaxMemberName;
    plan.dataStart = plan.start + static_cast<std::int64_t>(kLocalHeaderSize) + header.nameLength + header.extraLength;
    plan.dataEnd = plan.dataStart + header.compressedSize;
    plans->push_back(std::move(plan));
  }
  return kExtractOk;
}

// Two members whose records or data share bytes (one member's data read
// again as another's, the shape of a "zip bomb") are refused, naming both.
bool OverlapsRefused(const std::vector<MemberPlan>& plans) {
  std::vector<const MemberPlan*> order;
  for (const MemberPlan& p : plans) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const MemberPlan* a, const MemberPlan* b) { return a->start < b->start; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (order[i]->start < order[i - 1]->dataEnd) {
      platform::MessageBox(VisibleName(MemberName(reinterpret_cast<const unsigned char*>(order[i - 1]->rawName.data()),
                                                  order[i - 1]->rawName.size())) +
                               "\n" +
                               VisibleName(MemberName(reinterpret_cast<const unsigned char*>(order[i]->rawName.data()),
                                                      order[i]->rawName.size())),
                           kOverlapTitle, MbButtons::Ok, MbIcon::Error);
      return true;
    }
  }
  return false;
}

// The target's file system must hold every member at its declared size
// (in whole blocks) before anything is written.
bool NotEnoughSpace(const platform::OpenFolder& folder, const std::vector<MemberPlan>& plans,
                    const std::string& target) {
  std::uint64_t available = 0, block = 0;
  if (!folder.FreeSpace(&available, &block)) return false;  // not known: the writes will tell
  std::uint64_t needed = 0;
  for (const MemberPlan& p : plans) needed += (p.header.uncompressedSize + block - 1) / block * block;
  if (needed <= available) return false;
  platform::MessageBox(NoSpaceText(target, needed, available), kNoSpaceTitle, MbButtons::Ok, MbIcon::Error);
  return true;
}

int ExtractMembers(ExtractionRun& run, std::int64_t directory, unsigned entries, std::int64_t adjustment,
                   const std::string& target, const ExtractLogFn& log) {
  std::vector<MemberPlan> plans;
  const int read = ReadMemberPlans(run, directory, entries, adjustment, &plans);
  if (read != kExtractOk) return read;
  if (OverlapsRefused(plans)) return kExtractFailed;
  if (NotEnoughSpace(*run.folder, plans, target)) return kExtractNoSpace;

  for (const MemberPlan& plan : plans) {
    if (run.progress != nullptr) run.progress->HandleMessages();
    run.position = plan.dataStart;
    const std::string memberName =
        MemberName(reinterpret_cast<const unsigned char*>(plan.rawName.data()), plan.rawName.size());

    // Nothing of a member that would land outside the target, that would
    // split or replace the install log, or whose name was cut to a folder's
    // is written, not even its folders.
    if (IsUnsafeMemberName(memberName) || IsReservedMemberName(memberName) ||
        std::any_of(plan.rawName.begin(), plan.rawName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) ||
        (plan.nameCut && !memberName.empty() && memberName.back() == kSep)) {
      platform::MessageBox(VisibleName(memberName), kUnsafeNameTitle, MbButtons::Ok, MbIcon::Error);
      return kExtractFailed;
    }
    if (CreateFolderLevelsAt(run.folder, memberName, memberName.size(), true) != 0) return kExtractFolderFailed;
    if (!memberName.empty() && memberName.back() == kSep) continue;  // a folder entry

    if (run.progress != nullptr) run.progress->SetCurrent("Extracting: " + memberName);
    if (log) log(target + memberName);  // before the file exists
    const int result = ExtractEntry(run, plan.header, memberName);
    if (result != 0) return result;
  }
  return kExtractOk;
}

}  // namespace

bool IsUnsafeMemberName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return true;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

int CreateFolderLevels(const std::string& path, std::size_t length) {
  return CreateFolderLevelsAt(nullptr, path, length, false);
}

bool IsReservedMemberName(const std::string& name) {
  // The levels of the name, without empty and "." ones ("./deinst.lst" is
  // the log too).
  std::vector<std::string> levels;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      const std::string level = name.substr(start, i - start);
      if (!level.empty() && level != ".") levels.push_back(level);
      start = i + 1;
    }
  }
  for (const std::string& level : levels) {
    if (EqualsIgnoringCase(level, InstallLog::kKeptFolder) || EndsWithIgnoringCase(level, kReplacedSuffix))
      return true;
  }
  // The log and the new log written beside it during an installation.
  const std::string log = InstallLog::kFileName;
  return levels.size() == 1 && levels[0].size() >= log.size() && EqualsIgnoringCase(levels[0].substr(0, log.size()), log);
}

std::string NoSpaceText(const std::string& folder, std::uint64_t needed, std::uint64_t available) {
  return "Not enough disk space in " + folder + ": the files need " + std::to_string(needed) +
         " bytes, and " + std::to_string(available) + " bytes are free.";
}

int ExtractEntry(ExtractionRun& run, const ZipLocalHeader& header, const std::string& name) {
  std::uint32_t crc = 0;
  // An existing file is removed and the member made anew: never written
  // through a symbolic link, never truncated in place (a running program
  // keeps its old file, and nothing has to be flushed on close).
  if (!run.folder->RemoveFile(name)) return kExtractFailed;
  const int fd = run.folder->CreateNewFile(name);
  if (fd < 0) return kExtractFailed;

  int result = kExtractOk;
  int writeErrno = 0;
  switch (header.method) {
    case 0: {  // stored: copied in pieces of at most 16384 bytes
      std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kStoredPiece]);
      if (!piece) {
        result = kExtractNoMemory;
        break;
      }
      FileSink sink(fd, crc, header.uncompressedSize);
      std::uint32_t remaining = header.compressedSize;
      while (remaining > 0) {
        const std::size_t want = std::min<std::size_t>(remaining, kStoredPiece);
        const long got = ReadAt(run.archiveFd, piece.get(), want, run.position);
        if (got < 0) {
          platform::MessageBox(kZipReadErrorText, kZipReadErrorTitle, MbButtons::Ok, MbIcon::Error);
          result = kExtractFailed;
          break;
        }
        if (static_cast<std::size_t>(got) != want) {  // the archive ends inside the member
          result = kExtractFailed;
          break;
        }
        run.position += got;
        if (!sink.Write(piece.get(), want)) {
          writeErrno = sink.writeErrno();
          result = kExtractFailed;
          break;
        }
        remaining -= static_cast<std::uint32_t>(want);
        AdvanceProgress(run, got);
      }
      break;
    }
    case 8: {  // deflated
      ArchiveSource source(run);
      FileSink sink(fd, crc, header.uncompressedSize);
      switch (Inflate(source, sink)) {
        case InflateStatus::Ok:
          break;
        case InflateStatus::NoMemory:
          result = kExtractNoMemory;
          break;
        default:
          result = kExtractFailed;
          break;
      }
      writeErrno = sink.writeErrno();
      break;
    }
    default:
      platform::MessageBox(name, kUnknownMethodTitle, MbButtons::Ok, MbIcon::Error);
      result = kExtractUnknownMethod;
      break;
  }

  if (!IsNoSpace(writeErrno) && crc != header.crc32) {
    platform::MessageBox(name, kCrcErrorTitle, MbButtons::Ok, MbIcon::Error);
    result = kExtractFailed;
  }
  SetMemberTime(fd, header.date, header.time);
  // A failed close can be a failed write of the last data.
  if (!platform::CloseFile(fd) && result == kExtractOk) {
    writeErrno = errno;
    result = kExtractFailed;
  }
  if (IsNoSpace(writeErrno)) {
    platform::MessageBox("Not enough disk space to write " + name + ".",
                         kNoSpaceTitle, MbButtons::Ok, MbIcon::Error);
    result = kExtractNoSpace;
  }
  return result;
}

namespace {

// The archive opened and its central directory found: where the directory
// starts, how many entries it has, and the offset adjustment for data in
// front of the archive. 2 when any of it fails.
struct OpenedArchive {
  std::int64_t size = 0;
  std::int64_t directory = 0;
  unsigned entries = 0;
  std::int64_t adjustment = 0;
};

int FindDirectory(int fd, OpenedArchive* found) {
  // The end record: the first signature from the end within the last 32000
  // bytes, at least 22 bytes before the end.
  platform::FileInfo st;
  if (!platform::FileInfoOfDescriptor(fd, &st) || !st.regular) return kExtractFailed;
  const std::int64_t size = st.size;
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::int64_t>(size, kEndSearch));
  std::vector<unsigned char> tail(tailSize);
  if (!ReadExactly(fd, tail.data(), tailSize, size - static_cast<std::int64_t>(tailSize))) return kExtractFailed;
  if (tailSize < kEndRecordSize) return kExtractFailed;
  std::size_t hit = tailSize - kEndRecordSize + 1;
  for (std::size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
    if (Le32(&tail[i]) == 0x06054B50u) {
      hit = i;
      break;
    }
  }
  if (hit > tailSize - kEndRecordSize) return kExtractFailed;
  const unsigned char* end = &tail[hit];
  const std::uint32_t directorySize = Le32(end + 12);
  const std::uint32_t directoryOffset = Le32(end + 16);
  // The directory is taken to end where the end record begins; the
  // difference to its stated offset is data in front of the archive.
  const std::int64_t endRecord = size - static_cast<std::int64_t>(tailSize) + static_cast<std::int64_t>(hit);
  found->size = size;
  found->entries = Le16(end + 10);
  found->directory = endRecord - directorySize;
  if (found->directory < 0) return kExtractFailed;
  found->adjustment = found->directory - directoryOffset;
  return kExtractOk;
}

}  // namespace

int ListMemberNames(const std::string& sourceFolder, const std::string& archiveName,
                    std::vector<std::string>* names) {
  Descriptor archive(platform::OpenFile(WithFinalSeparator(sourceFolder) + archiveName, platform::OpenFor::Read));
  if (archive.get() < 0) return kExtractFailed;
  OpenedArchive opened;
  if (FindDirectory(archive.get(), &opened) != kExtractOk) return kExtractFailed;
  ExtractionRun run;
  run.archiveFd = archive.get();
  std::vector<MemberPlan> plans;
  const int rc = ReadMemberPlans(run, opened.directory, opened.entries, opened.adjustment, &plans);
  if (rc != kExtractOk) return rc;
  for (const MemberPlan& p : plans)
    names->push_back(MemberName(reinterpret_cast<const unsigned char*>(p.rawName.data()), p.rawName.size()));
  return kExtractOk;
}

int ExtractArchive(const std::string& sourceFolder, const std::string& archiveName,
                   const std::string& destFolder, const ExtractLogFn& log, ExtractProgress* progress) {
  const std::string archivePath = WithFinalSeparator(sourceFolder) + archiveName;
  Descriptor archive(platform::OpenFile(archivePath, platform::OpenFor::Read));
  if (archive.get() < 0) return kExtractFailed;
  OpenedArchive opened;
  if (FindDirectory(archive.get(), &opened) != kExtractOk) return kExtractFailed;

  const std::string target = WithFinalSeparator(destFolder);
  if (CreateFolderLevels(target) != 0) return kExtractFailed;
  platform::OpenFolder folder(target);
  if (!folder.valid()) return kExtractFailed;

  ExtractionRun run;
  run.archiveFd = archive.get();
  run.archiveSize = opened.size;
  run.folder = &folder;
  run.progress = progress;
  if (progress != nullptr) progress->Open("Installing files to: " + target, "Decompressing: " + archivePath);
  const int result = ExtractMembers(run, opened.directory, opened.entries, opened.adjustment, target, log);
  if (progress != nullptr) progress->Close();
  return result;
}

}  // namespace qlx
