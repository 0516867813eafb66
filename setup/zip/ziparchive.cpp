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
#include "platform/byte_order.h"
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

// The member's data straight from the archive, 4096 bytes a read, and not
// a byte beyond its declared compressed size: members whose streams run on
// into the next ones would otherwise each inflate the rest of the chain.
class ArchiveSource : public InflateSource {
 public:
  ArchiveSource(ExtractionRun& run, std::int64_t end) : run_(run), end_(end) {}
  long Read(unsigned char* buffer, std::size_t size) override {
    if (run_.position >= end_) return 0;
    size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), end_ - run_.position));
    const long n = platform::ReadAt(run_.archiveFd, buffer, size, run_.position);
    if (n < 0) {
      platform::MessageBox(kZipReadErrorText, kZipReadErrorTitle, MbButtons::Ok, MbIcon::None);
      return -1;
    }
    run_.position += n;
    return static_cast<long>(n);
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
  const std::int64_t end_;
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
  platform::SetLastWriteTime(fd, static_cast<std::int64_t>(t));  // the last-access time stays
}

// Why a file or folder could not be made, as the messages say it.
std::string ErrnoReason(int error) {
  if (IsNoSpace(error)) return "the file system is full";
  switch (error) {
    case ENAMETOOLONG:
      return "the name is too long for the file system";
    case ENOTDIR:
      return "a file is where a folder must go";
    case EISDIR:
      return "a folder is where the file must go";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "the file system is read-only";
    case EILSEQ:
    case EINVAL:
      return "the file system does not accept the name";
    default:
      return std::strerror(error);
  }
}

// CreateFolderLevels relative to `folder` (null: the path as it is). With
// `ownLevelsOnly` (the levels of a member name) a level that exists as a
// symbolic link or as a file is refused, so that no member is written
// through a link. `reason` (when given) tells why a level failed.
int CreateFolderLevelsAt(platform::OpenFolder* folder, const std::string& path, std::size_t length,
                         bool ownLevelsOnly, std::string* reason = nullptr) {
  if (length > path.size()) length = path.size();
  for (std::size_t i = 1; i < length; ++i) {
    if (path[i] != kSep) continue;
    const std::string partial = path.substr(0, i);
    bool ok = true;
    std::string why;
    if (folder != nullptr) {
      const int error = folder->MakeFolder(partial, ownLevelsOnly);
      ok = error == 0;
      if (error == ELOOP) why = "a symbolic link is where a folder must go";
      else if (error != 0) why = ErrnoReason(error);
    } else {
      ok = platform::CreateFolder(partial) || platform::GetFileAttributes(partial).has_value();
    }
    if (!ok) {
      if (reason != nullptr) *reason = "its folder " + partial + " cannot be created: " + why;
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

std::string ShownName(const std::string& rawName) {
  return VisibleName(MemberName(reinterpret_cast<const unsigned char*>(rawName.data()), rawName.size()));
}

int Refuse(ExtractFailure* failure, int result, const char* title, const std::string& member, std::string reason) {
  if (failure != nullptr) *failure = {title, member, std::move(reason)};
  return result;
}

// Reads the central directory front to back through one buffer, so that a
// directory of many entries costs few reads.
class DirectoryReader {
 public:
  explicit DirectoryReader(int fd) : fd_(fd), buffer_(kSize) {}
  // Exactly `size` bytes at `offset`, or false.
  bool Read(std::int64_t offset, unsigned char* out, std::size_t size) {
    if (size == 0) return true;
    if (size > kSize) return platform::ReadExactly(fd_, out, size, offset);
    if (offset < start_ || offset + static_cast<std::int64_t>(size) > start_ + static_cast<std::int64_t>(filled_)) {
      const long n = platform::ReadAt(fd_, buffer_.data(), kSize, offset);
      if (n < 0) return false;
      start_ = offset;
      filled_ = static_cast<std::size_t>(n);
      if (filled_ < size) return false;
    }
    std::memcpy(out, buffer_.data() + (offset - start_), size);
    return true;
  }

 private:
  static constexpr std::size_t kSize = 1 << 16;
  int fd_;
  std::vector<unsigned char> buffer_;
  std::int64_t start_ = 0;
  std::size_t filled_ = 0;
};

// The archive opened and its central directory found: where the directory
// starts and ends (at the end record), how many entries the end record
// counts, and the offset adjustment for data in front of the archive.
struct OpenedArchive {
  std::int64_t size = 0;
  std::int64_t directory = 0;
  std::int64_t endRecord = 0;
  unsigned entries = 0;
  std::int64_t adjustment = 0;
};

constexpr char kNeedsZip64[] = "it needs Zip64 (more than 65535 files or 4 GiB), which this setup program cannot read";

int FindDirectory(int fd, OpenedArchive* found, ExtractFailure* failure) {
  // The end record: the first signature from the end within the last 32000
  // bytes, at least 22 bytes before the end.
  platform::FileInfo st;
  if (!platform::FileInfoOfDescriptor(fd, &st))
    return Refuse(failure, kExtractFailed, "", "", "it cannot be read: " + ErrnoReason(errno));
  if (!st.regular) return Refuse(failure, kExtractFailed, "", "", "it is not a file");
  const std::int64_t size = st.size;
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::int64_t>(size, kEndSearch));
  std::vector<unsigned char> tail(tailSize);
  if (!platform::ReadExactly(fd, tail.data(), tailSize, size - static_cast<std::int64_t>(tailSize)))
    return Refuse(failure, kExtractFailed, "", "", "it cannot be read");
  constexpr char kNoEnd[] = "it has no end record: it is not a ZIP archive, or it was cut short";
  if (tailSize < kEndRecordSize) return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "", kNoEnd);
  std::size_t hit = tailSize - kEndRecordSize + 1;
  for (std::size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
    if (LoadLE32(&tail[i]) == 0x06054B50u) {
      hit = i;
      break;
    }
  }
  if (hit > tailSize - kEndRecordSize) return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "", kNoEnd);
  const unsigned char* end = &tail[hit];
  const std::int64_t endRecord = size - static_cast<std::int64_t>(tailSize) + static_cast<std::int64_t>(hit);
  const std::uint16_t thisDisk = LoadLE16(end + 4);
  const std::uint16_t directoryDisk = LoadLE16(end + 6);
  const std::uint16_t entriesHere = LoadLE16(end + 8);
  const std::uint16_t entries = LoadLE16(end + 10);
  const std::uint32_t directorySize = LoadLE32(end + 12);
  const std::uint32_t directoryOffset = LoadLE32(end + 16);

  // A Zip64 archive keeps its true figures in records of its own, just in
  // front of this one, and marks the fields here as too small.
  unsigned char locator[4];
  const bool hasLocator = endRecord >= 20 && platform::ReadExactly(fd, locator, 4, endRecord - 20) && LoadLE32(locator) == 0x07064B50u;
  if (hasLocator || entries == 0xFFFF || entriesHere == 0xFFFF || directorySize == 0xFFFFFFFFu ||
      directoryOffset == 0xFFFFFFFFu)
    return Refuse(failure, kExtractUnsupported, kUnsupportedArchiveTitle, "", kNeedsZip64);
  if (thisDisk != 0 || directoryDisk != 0)
    return Refuse(failure, kExtractUnsupported, kUnsupportedArchiveTitle, "",
                  "it spans several disks, which this setup program cannot read");
  if (entriesHere != entries)
    return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "",
                  "its end record counts " + std::to_string(entries) + " files in all but " +
                      std::to_string(entriesHere) + " on its only disk");
  // The directory is taken to end where the end record begins; the
  // difference to its stated offset is data in front of the archive, which
  // cannot be negative.
  found->size = size;
  found->entries = entries;
  found->endRecord = endRecord;
  found->directory = endRecord - directorySize;
  found->adjustment = found->directory - directoryOffset;
  if (found->directory < 0 || found->adjustment < 0)
    return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "",
                  "its central directory is not where its end record places it (" + std::to_string(directorySize) +
                      " bytes at offset " + std::to_string(directoryOffset) + ", in a file of " +
                      std::to_string(size) + " bytes)");
  return kExtractOk;
}

// True when the extra field holds a Zip64 record (header id 1).
bool HasZip64Field(const unsigned char* extra, std::size_t length) {
  for (std::size_t at = 0; at + 4 <= length;) {
    const std::uint16_t id = LoadLE16(extra + at);
    const std::uint16_t size = LoadLE16(extra + at + 2);
    if (id == 0x0001) return true;
    at += 4 + static_cast<std::size_t>(size);
  }
  return false;
}

bool SupportedMethod(std::uint16_t method) { return method == 0 || method == 8; }

// Reads every directory entry and its local header before anything is
// written, and checks that they make one sound archive: the entries fill
// the directory exactly and are as many as the end record counts, every
// member's data lie between the start of the archive and its directory,
// no member is encrypted, compressed by another method or needs Zip64.
int ReadMemberPlans(int fd, const OpenedArchive& opened, std::vector<MemberPlan>* plans, ExtractFailure* failure) {
  DirectoryReader reader(fd);
  unsigned char record[kCentralEntrySize];
  unsigned char name[kMaxMemberName];
  std::vector<unsigned char> extra;
  std::int64_t directory = opened.directory;
  std::size_t found = 0;
  while (directory < opened.endRecord) {
    // The central-directory entry: its CRC-32, sizes and the local header's
    // offset.
    if (opened.endRecord - directory < static_cast<std::int64_t>(kCentralEntrySize) ||
        !reader.Read(directory, record, kCentralEntrySize) || LoadLE32(record) != 0x02014B50u)
      return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "",
                    "its central directory is damaged after " + std::to_string(found) + " of the " +
                        std::to_string(opened.entries) + " files its end record counts");
    directory += kCentralEntrySize;
    const std::uint16_t centralFlags = LoadLE16(record + 8);
    const std::uint16_t centralMethod = LoadLE16(record + 10);
    const std::uint32_t centralCrc = LoadLE32(record + 16);
    const std::uint32_t centralSize = LoadLE32(record + 20);
    const std::uint32_t centralUncompressed = LoadLE32(record + 24);
    const std::uint16_t centralNameLength = LoadLE16(record + 28);
    const std::uint16_t centralExtraLength = LoadLE16(record + 30);
    const std::uint16_t centralCommentLength = LoadLE16(record + 32);
    const std::uint16_t startDisk = LoadLE16(record + 34);
    const std::uint32_t localOffset = LoadLE32(record + 42);
    const std::int64_t entryEnd = directory + centralNameLength + centralExtraLength + centralCommentLength;
    const std::size_t centralNameRead = std::min<std::size_t>(centralNameLength, kMaxMemberName);
    extra.resize(centralExtraLength);
    if (entryEnd > opened.endRecord || !reader.Read(directory, name, centralNameRead) ||
        !reader.Read(directory + centralNameLength, extra.data(), extra.size()))
      return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "",
                    "its central directory is damaged after " + std::to_string(found) + " of the " +
                        std::to_string(opened.entries) + " files its end record counts");
    const std::string centralName = ShownName(std::string(reinterpret_cast<const char*>(name), centralNameRead));
    directory = entryEnd;
    ++found;

    if (HasZip64Field(extra.data(), extra.size()) || startDisk == 0xFFFF)
      return Refuse(failure, kExtractUnsupported, kUnsupportedArchiveTitle, centralName, kNeedsZip64);
    if (startDisk != 0)
      return Refuse(failure, kExtractUnsupported, kUnsupportedArchiveTitle, centralName,
                    "it lies on another disk, which this setup program cannot read");

    // The local header.
    MemberPlan plan;
    plan.start = opened.adjustment + localOffset;
    if (plan.start + static_cast<std::int64_t>(kLocalHeaderSize) > opened.directory ||
        !platform::ReadExactly(fd, record, kLocalHeaderSize, plan.start) || LoadLE32(record) != 0x04034B50u)
      return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, centralName, "its local header is missing");
    ZipLocalHeader& header = plan.header;
    header.flags = LoadLE16(record + 6);
    header.method = LoadLE16(record + 8);
    header.time = LoadLE16(record + 10);
    header.date = LoadLE16(record + 12);
    header.crc32 = LoadLE32(record + 14);
    header.compressedSize = LoadLE32(record + 18);
    header.uncompressedSize = LoadLE32(record + 22);
    header.nameLength = LoadLE16(record + 26);
    header.extraLength = LoadLE16(record + 28);
    if (header.flags & 0x0008) {  // sizes and CRC follow the data: take the directory's
      header.crc32 = centralCrc;
      header.compressedSize = centralSize;
      header.uncompressedSize = centralUncompressed;
    } else {
      // The smaller of the two declared sizes bounds what may be written.
      header.uncompressedSize = std::min(header.uncompressedSize, centralUncompressed);
    }
    const std::size_t nameRead = std::min<std::size_t>(header.nameLength, kMaxMemberName);
    if (!platform::ReadExactly(fd, name, nameRead, plan.start + static_cast<std::int64_t>(kLocalHeaderSize)))
      return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, centralName, "its local header is damaged");
    plan.rawName.assign(reinterpret_cast<const char*>(name), nameRead);
    plan.nameCut = header.nameLength > kMaxMemberName;
    plan.dataStart = plan.start + static_cast<std::int64_t>(kLocalHeaderSize) + header.nameLength + header.extraLength;
    plan.dataEnd = plan.dataStart + header.compressedSize;
    const std::string shown = ShownName(plan.rawName);

    if ((header.flags & 0x0001) || (centralFlags & 0x0001))
      return Refuse(failure, kExtractUnsupported, kEncryptedTitle, shown,
                    "it is encrypted, which this setup program cannot read");
    if (!SupportedMethod(header.method) || !SupportedMethod(centralMethod))
      return Refuse(failure, kExtractUnknownMethod, kUnknownMethodTitle, shown,
                    "it is compressed by method " + std::to_string(SupportedMethod(header.method) ? centralMethod
                                                                                                   : header.method) +
                        "; only stored (0) and Deflate (8) members can be read");
    if (header.method != centralMethod)
      return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, shown,
                    "its local header and the central directory give different methods");
    if (plan.dataEnd > opened.directory)
      return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, shown,
                    "its data run past the start of the central directory");
    plans->push_back(std::move(plan));
  }
  if (found != opened.entries)
    return Refuse(failure, kExtractFailed, kDamagedArchiveTitle, "",
                  "its end record counts " + std::to_string(opened.entries) + " files, but its central directory holds " +
                      std::to_string(found));
  return kExtractOk;
}

// Two members whose records or data share bytes (one member's data read
// again as another's, the shape of a "zip bomb") are refused, naming both.
int CheckOverlaps(const std::vector<MemberPlan>& plans, ExtractFailure* failure) {
  std::vector<const MemberPlan*> order;
  for (const MemberPlan& p : plans) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const MemberPlan* a, const MemberPlan* b) { return a->start < b->start; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (order[i]->start < order[i - 1]->dataEnd)
      return Refuse(failure, kExtractFailed, kOverlapTitle,
                    ShownName(order[i - 1]->rawName) + "\n" + ShownName(order[i]->rawName), "their data overlap");
  }
  return kExtractOk;
}

// Everything of the archive that can be judged before a byte is written.
// `byName` (when given) tells whether the refusal is one that a message
// names the member for: one it cannot read, or members that overlap.
int Inspect(int fd, OpenedArchive* opened, std::vector<MemberPlan>* plans, ExtractFailure* failure,
            bool* byName = nullptr) {
  int rc = FindDirectory(fd, opened, failure);
  if (rc == kExtractOk) rc = ReadMemberPlans(fd, *opened, plans, failure);
  if (byName != nullptr) *byName = rc != kExtractOk && rc != kExtractFailed && !failure->member.empty();
  if (rc == kExtractOk) {
    rc = CheckOverlaps(*plans, failure);
    if (byName != nullptr) *byName = rc != kExtractOk;
  }
  return rc;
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

// Why a member's name cannot be written, or "" when it can.
std::string NameRefusal(const MemberPlan& plan, const std::string& memberName) {
  if (std::any_of(plan.rawName.begin(), plan.rawName.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return "the name holds a control character";
  if (IsUnsafeMemberName(memberName)) return "the name leads outside the installation folder";
  if (IsReservedMemberName(memberName)) return "the name is the setup program's own";
  if (plan.nameCut && !memberName.empty() && memberName.back() == kSep)
    return "the name was cut to 260 characters and became a folder's";
  if (memberName.empty()) return "a member's name is empty";
  // A file named "." would be its own folder.
  const std::size_t last = memberName.rfind(kSep);
  if (memberName.substr(last == std::string::npos ? 0 : last + 1) == ".")
    return memberName == "." ? "the name is \".\"" : "the name ends in \".\"";
  return "";
}

int ExtractMembers(ExtractionRun& run, const std::vector<MemberPlan>& plans, const std::string& target,
                   const ExtractLogFn& log, ExtractFailure* failure) {
  if (NotEnoughSpace(*run.folder, plans, target))
    return Refuse(failure, kExtractNoSpace, kNoSpaceTitle, "", "the installation folder's file system is too full");

  for (const MemberPlan& plan : plans) {
    if (run.progress != nullptr) run.progress->HandleMessages();
    run.position = plan.dataStart;
    run.reason.clear();
    const std::string memberName =
        MemberName(reinterpret_cast<const unsigned char*>(plan.rawName.data()), plan.rawName.size());
    const std::string shown = VisibleName(memberName);

    // Nothing of a member that would land outside the target, that would
    // split or replace the install log, whose name was cut to a folder's or
    // names no file at all is written, not even its folders.
    const std::string refusal = NameRefusal(plan, memberName);
    if (!refusal.empty()) {
      platform::MessageBox(shown.empty() ? refusal : shown, kUnsafeNameTitle, MbButtons::Ok, MbIcon::Error);
      return Refuse(failure, kExtractFailed, kUnsafeNameTitle, shown, refusal);
    }
    std::string why;
    if (CreateFolderLevelsAt(run.folder, memberName, memberName.size(), true, &why) != 0)
      return Refuse(failure, kExtractFolderFailed, kCreateFolderErrorTitle, shown, why);
    if (!memberName.empty() && memberName.back() == kSep) continue;  // a folder entry

    if (run.progress != nullptr) run.progress->SetCurrent("Extracting: " + memberName);
    if (log) log(target + memberName);  // before the file exists
    const int result = ExtractEntry(run, plan.header, memberName);
    if (result != 0) return Refuse(failure, result, "", shown, run.reason.empty() ? "it failed" : run.reason);
  }
  return kExtractOk;
}

}  // namespace

std::string FailureText(const ExtractFailure& failure) {
  return failure.member.empty() ? failure.reason : failure.member + ": " + failure.reason;
}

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
  run.reason.clear();
  // An existing file is removed and the member made anew: never written
  // through a symbolic link, never truncated in place (a running program
  // keeps its old file, and nothing has to be flushed on close).
  if (!run.folder->RemoveFile(name)) {
    run.reason = "it cannot be created: " + ErrnoReason(errno);
    return kExtractFailed;
  }
  const int fd = run.folder->CreateNewFile(name);
  if (fd < 0) {
    run.reason = "it cannot be created: " + ErrnoReason(errno);
    return kExtractFailed;
  }

  int result = kExtractOk;
  int writeErrno = 0;
  bool told = false;  // a message has said what went wrong; no CRC message then
  bool oversize = false;
  switch (header.method) {
    case 0: {  // stored: copied in pieces of at most 16384 bytes
      std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kStoredPiece]);
      if (!piece) {
        result = kExtractNoMemory;
        run.reason = "out of memory";
        break;
      }
      FileSink sink(fd, crc, header.uncompressedSize);
      std::uint32_t remaining = header.compressedSize;
      while (remaining > 0) {
        const std::size_t want = std::min<std::size_t>(remaining, kStoredPiece);
        const std::int64_t got = platform::ReadAt(run.archiveFd, piece.get(), want, run.position);
        if (got < 0) {
          platform::MessageBox(kZipReadErrorText, kZipReadErrorTitle, MbButtons::Ok, MbIcon::Error);
          run.reason = "the archive cannot be read";
          result = kExtractFailed;
          break;
        }
        if (static_cast<std::size_t>(got) != want) {  // the archive ends inside the member
          run.reason = "the archive ends inside it";
          result = kExtractFailed;
          break;
        }
        run.position += got;
        if (!sink.Write(piece.get(), want)) {
          writeErrno = sink.writeErrno();
          oversize = sink.oversize();
          result = kExtractFailed;
          break;
        }
        remaining -= static_cast<std::uint32_t>(want);
        AdvanceProgress(run, got);
      }
      break;
    }
    case 8: {  // deflated, from its first byte to its declared end
      ArchiveSource source(run, run.position + header.compressedSize);
      FileSink sink(fd, crc, header.uncompressedSize);
      switch (Inflate(source, sink)) {
        case InflateStatus::Ok:
          break;
        case InflateStatus::NoMemory:
          result = kExtractNoMemory;
          run.reason = "out of memory";
          break;
        case InflateStatus::EndOfInput:
          run.reason = "its compressed data end before their last block";
          platform::MessageBox(VisibleName(name) + "\n" + run.reason + ".", kDamagedArchiveTitle, MbButtons::Ok,
                               MbIcon::Error);
          told = true;
          result = kExtractFailed;
          break;
        case InflateStatus::ReadError:
          run.reason = "the archive cannot be read";
          result = kExtractFailed;
          break;
        case InflateStatus::DataError:
          run.reason = "its compressed data are damaged";
          result = kExtractFailed;
          break;
        case InflateStatus::WriteError:
          result = kExtractFailed;
          break;
      }
      writeErrno = sink.writeErrno();
      oversize = sink.oversize();
      break;
    }
    default:
      platform::MessageBox(name, kUnknownMethodTitle, MbButtons::Ok, MbIcon::Error);
      run.reason = "it is compressed by method " + std::to_string(header.method) +
                   "; only stored (0) and Deflate (8) members can be read";
      result = kExtractUnknownMethod;
      break;
  }
  if (oversize) run.reason = "it is larger than its declared size";
  else if (writeErrno != 0) run.reason = "it cannot be written: " + ErrnoReason(writeErrno);

  if (!told && !IsNoSpace(writeErrno) && crc != header.crc32) {
    platform::MessageBox(name, kCrcErrorTitle, MbButtons::Ok, MbIcon::Error);
    if (run.reason.empty()) run.reason = "its CRC-32 does not match: its data are damaged";
    result = kExtractFailed;
  }
  SetMemberTime(fd, header.date, header.time);
  // A failed close can be a failed write of the last data.
  if (!platform::CloseFile(fd) && result == kExtractOk) {
    writeErrno = errno;
    run.reason = "it cannot be written: " + ErrnoReason(writeErrno);
    result = kExtractFailed;
  }
  if (IsNoSpace(writeErrno)) {
    platform::MessageBox("Not enough disk space to write " + name + ".",
                         kNoSpaceTitle, MbButtons::Ok, MbIcon::Error);
    run.reason = "the file system is full";
    result = kExtractNoSpace;
  }
  return result;
}

int InspectArchive(const std::string& sourceFolder, const std::string& archiveName,
                   std::vector<ArchiveEntry>* entries, ExtractFailure* failure) {
  Descriptor archive(platform::OpenFile(WithFinalSeparator(sourceFolder) + archiveName, platform::OpenFor::Read));
  if (archive.get() < 0) return Refuse(failure, kExtractFailed, "", "", "it cannot be opened: " + ErrnoReason(errno));
  OpenedArchive opened;
  std::vector<MemberPlan> plans;
  const int rc = Inspect(archive.get(), &opened, &plans, failure);
  if (rc != kExtractOk) return rc;
  for (const MemberPlan& p : plans) {
    ArchiveEntry entry;
    entry.name = MemberName(reinterpret_cast<const unsigned char*>(p.rawName.data()), p.rawName.size());
    entry.folder = !entry.name.empty() && entry.name.back() == kSep;
    entries->push_back(std::move(entry));
  }
  return kExtractOk;
}

int ExtractArchive(const std::string& sourceFolder, const std::string& archiveName, const std::string& destFolder,
                   const ExtractLogFn& log, ExtractProgress* progress, ExtractFailure* failure) {
  ExtractFailure local;
  if (failure == nullptr) failure = &local;
  const std::string archivePath = WithFinalSeparator(sourceFolder) + archiveName;
  Descriptor archive(platform::OpenFile(archivePath, platform::OpenFor::Read));
  if (archive.get() < 0) return Refuse(failure, kExtractFailed, "", "", "it cannot be opened: " + ErrnoReason(errno));
  // Nothing is written, not even the target folder, for an archive that
  // cannot be read whole. A member that cannot be read (its method, its
  // encryption) or that overlaps another is shown by its name; a damaged
  // record is the caller's to tell.
  OpenedArchive opened;
  std::vector<MemberPlan> plans;
  bool byName = false;
  const int inspected = Inspect(archive.get(), &opened, &plans, failure, &byName);
  if (inspected != kExtractOk) {
    if (byName)
      platform::MessageBox(failure->member, failure->title, MbButtons::Ok, MbIcon::Error);
    return inspected;
  }

  const std::string target = WithFinalSeparator(destFolder);
  if (CreateFolderLevels(target) != 0)
    return Refuse(failure, kExtractFailed, kCreateFolderErrorTitle, "", "the folder " + target + " cannot be created");
  platform::OpenFolder folder(target);
  if (!folder.valid())
    return Refuse(failure, kExtractFailed, "", "", "the folder " + target + " cannot be opened: " + ErrnoReason(errno));

  ExtractionRun run;
  run.archiveFd = archive.get();
  run.archiveSize = opened.size;
  run.folder = &folder;
  run.progress = progress;
  if (progress != nullptr) progress->Open("Installing files to: " + target, "Decompressing: " + archivePath);
  const int result = ExtractMembers(run, plans, target, log, failure);
  if (progress != nullptr) progress->Close();
  return result;
}

}  // namespace qlx
