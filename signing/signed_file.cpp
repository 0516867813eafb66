#include "signing/signed_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto/digest.h"
#include "platform/byte_order.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "signing/range_copy.h"
#include "signing/text_scan.h"

namespace qlx {
namespace {

constexpr std::int64_t kTailWindow = 5000;
constexpr SearchNeedle kSigMarker{"==SigBlock=="};
constexpr SearchNeedle kCertMarker{"==CertBlock=="};
constexpr SearchNeedle kFnatMarker{"<!-- FNAT==* "};
// The signature header up to the blank after certLength: the marker, the
// type letter and the 20 characters of the three header words.
constexpr std::int64_t kSigHeaderCovered = 33;
constexpr std::int64_t kSigHeaderWordsLength = 20;
// CR LF, "==CertBlock==", the letter, CR LF.
constexpr std::int64_t kCertHeaderLength = 18;
constexpr std::int64_t kCertLetterOffset = 15;
// Text mode looks for the certificate header this far before where the
// header says it is, so that line-end conversion of the certificate data
// does not lose it.
constexpr std::int64_t kCertSlack = 1000;
// The text-mode search for the header begins kCertSlack bytes before where
// certLength puts it, so the data it finds has grown by at most this much.
constexpr std::int64_t kMaxGrowth = kCertSlack + kCertHeaderLength;
constexpr std::int64_t kFnatBefore = 1000;
constexpr std::int64_t kFnatWindow = 2000;
constexpr std::int64_t kScanChunk = 64 * 1024;
// A shorter original is copied after the digest: the copy takes less time
// than starting a thread for it.
constexpr std::int64_t kOverlapFrom = 64 * 1024;
// Visible text allowed after the first character of the validity line.
constexpr std::int64_t kMaxTailSpan = 25;

using platform::FilePtr;

// True when `outPath` names the open signed file itself: truncating it to
// write an output would destroy the file being read.
bool IsSameFile(int inFd, const std::string& outPath) {
  platform::FileInfo a, b;
  return platform::FileInfoOfDescriptor(inFd, &a) && platform::FileInfoOf(outPath, &b) && platform::SameFile(a, b);
}

// Keeps the first reason of an output's failure: `err`, or `fallback` when
// the failing call set no errno.
void NoteError(int& kept, int err, int fallback = EIO) {
  if (kept == 0) kept = err != 0 ? err : fallback;
}

// The signed file, open. A file of at most kWholeReadLimit bytes is read
// once, whole, and every later read, seek and copy of the check is served
// from memory (a small file costs one read instead of one per window).
constexpr std::int64_t kWholeReadLimit = 64 * 1024;

struct SignedInput {
  FilePtr file;                 // the stream over a file not read at once
  int fd = -1;                  // the file itself (the stream's own when not in memory)
  const char* bytes = nullptr;  // the whole file, when read at once
  std::int64_t size = 0;
  std::int64_t pos = 0;         // in memory: where the next read begins

  SignedInput() = default;
  SignedInput(const SignedInput&) = delete;
  SignedInput& operator=(const SignedInput&) = delete;
  ~SignedInput() {
    file.reset();
    if (bytes && fd >= 0) platform::CloseFile(fd);
  }

  // Reads the whole file into `buffer` (grown as needed, never shrunk),
  // with a NUL after its end; false when the read fails (the file is then
  // read as a stream).
  bool ReadWhole(std::int64_t length, std::vector<char>& buffer) {
    const auto want = static_cast<std::size_t>(length > 0 ? length : 0);
    if (buffer.size() < want + 1) buffer.resize(want + 1);
    const std::int64_t got = platform::ReadAt(fd, buffer.data(), want, 0);
    if (got < 0) return false;
    bytes = buffer.data();
    size = got;  // it shrank meanwhile: what is there is the file
    buffer[static_cast<std::size_t>(got)] = '\0';
    return true;
  }

  // The reads of the parsers, as a stream's: a seek anywhere from 0 on
  // succeeds, reads end at the file's end.
  bool Seek(std::int64_t offset) {
    if (offset < 0) return false;
    if (!bytes) return platform::SeekStream(file.get(), offset);
    pos = offset;
    return true;
  }
  std::size_t Read(void* to, std::size_t n) {
    if (!bytes) return std::fread(to, 1, n, file.get());
    const std::size_t avail = pos < size ? std::min(n, static_cast<std::size_t>(size - pos)) : 0;
    if (avail) std::memcpy(to, bytes + pos, avail);
    pos += static_cast<std::int64_t>(avail);
    return avail;
  }
  // Read without the copy: up to `n` bytes from the current position, in
  // place when the file is in memory, else read into `own` (room for `n`).
  // *got receives how many.
  const char* ReadView(char* own, std::size_t n, std::size_t* got) {
    if (!bytes) {
      *got = Read(own, n);
      return own;
    }
    const std::int64_t at = pos < size ? pos : size;
    *got = std::min(n, static_cast<std::size_t>(size - at));
    pos += static_cast<std::int64_t>(*got);
    return bytes + at;
  }
  int Getc() {
    if (!bytes) return std::fgetc(file.get());
    return pos < size ? static_cast<unsigned char>(bytes[pos++]) : EOF;
  }
  void ClearError() {
    if (!bytes) std::clearerr(file.get());
  }

  // Copies `length` bytes from `from` to `outFd`, as CopyRange does.
  RangeCopyResult CopyTo(std::int64_t from, int outFd, std::int64_t length) const {
    if (!bytes) return CopyRange(fd, from, outFd, length);
    RangeCopyResult r;
    if (from < 0 || length < 0) {
      r.failed = true;
      r.error = EINVAL;
      return r;
    }
    const std::int64_t avail = from < size ? std::min(length, size - from) : 0;
    if (const int err = platform::WriteAll(outFd, bytes + from, static_cast<std::size_t>(avail)); err != 0) {
      r.failed = true;
      r.error = err;
      return r;
    }
    r.copied = avail;
    return r;
  }
};

// Opens `path` (or `options.nameInFolder` in `options.folder`, the same
// file) for reading only when it is a regular file, and tells its size. A
// FIFO, socket, device or folder is refused before and after the open (the
// path may change in between); the open itself cannot block, because it
// does not wait for a FIFO's writer. kVerifyValid or the result code of the
// failure.
int OpenRegularFile(const std::string& path, const VerifyOptions& options, std::vector<char>& buffer,
                    SignedInput* in, std::int64_t* size) {
  const bool knownRegular = options.knownRegular;
  platform::FileInfo st;
  if (path.empty() || (!knownRegular && (!platform::FileInfoOf(path, &st) || !st.regular))) return kVerifyNoSize;
  const int fd = options.folder && !options.nameInFolder.empty()
                     ? options.folder->OpenFile(options.nameInFolder, platform::OpenFor::ReadRegularOnly)
                     : platform::OpenFile(path, platform::OpenFor::ReadRegularOnly);
  if (fd < 0) {
    // Told as the look before the open would have told it.
    if (knownRegular && (!platform::FileInfoOf(path, &st) || !st.regular)) return kVerifyNoSize;
    return kVerifyOpenFailed;
  }
  if (!platform::FileInfoOfDescriptor(fd, &st) || !st.regular) {
    platform::CloseFile(fd);
    return kVerifyNoSize;
  }
  in->fd = fd;
  if (st.size <= kWholeReadLimit && in->ReadWhole(st.size, buffer)) {
    *size = in->size;
    return kVerifyValid;
  }
  platform::SetBlocking(fd);
  in->file.reset(platform::StreamOf(fd, "rb"));
  if (!in->file) {
    platform::CloseFile(fd);
    in->fd = -1;
    return kVerifyOpenFailed;
  }
  *size = st.size;
  return kVerifyValid;
}


// ---- the tail window and the signature section

// The last 5000 bytes of the file (all of a smaller one), NUL-ended: in
// place when the file is in memory (its buffer has the NUL after its end),
// else read into `own`.
struct TailWindow {
  const char* bytes = nullptr;
  std::int64_t start = 0;  // file offset of bytes[0]
  std::int64_t length = 0;
  char own[kTailWindow + 1];
};

// Where the pieces of the block lie, as the signature header states them.
struct BlockLayout {
  std::int64_t sigOff = 0;       // file offset of "==SigBlock=="
  std::int64_t digestLimit = 0;  // bytes covered by the signature
  std::int64_t certStart = 0;    // where certLength puts the certificate data
};

int ReadTail(SignedInput& in, std::int64_t size, TailWindow& tail) {
  tail.start = size - kTailWindow > 0 ? size - kTailWindow : 0;
  if (!in.Seek(tail.start)) return kVerifyFirstSeekFailed;
  std::size_t got = 0;
  tail.bytes = in.ReadView(tail.own, kTailWindow, &got);
  tail.length = static_cast<std::int64_t>(got);
  if (tail.length == 0) return kVerifyNothingRead;
  if (tail.bytes == tail.own) tail.own[tail.length] = '\0';
  return kVerifyValid;
}

std::uint32_t TypeFlagsOf(char letter) {
  switch (letter) {
    case 'T':
    case 'S':
      return kTypeTextMode;
    case 'X':
    case 'W':
      return kTypeSelfExtracting;
    default:
      return 0;
  }
}

// The marker, the type letter and the three header words. Returns the
// marker's index in the tail, or kVerifyMalformed.
std::int64_t ParseSignatureHeader(const TailWindow& tail, SignatureRecord& record) {
  const std::int64_t sigIdx = FindLastBytes(tail.bytes, tail.length, kSigMarker);
  if (sigIdx < 0) return kVerifyMalformed;
  const std::int64_t letterIdx = sigIdx + static_cast<std::int64_t>(kSigMarker.bytes().size());
  record.typeFlags = TypeFlagsOf(tail.bytes[letterIdx]);  // the NUL after the window when the marker ends it
  const std::int64_t wordsStart = letterIdx < tail.length ? letterIdx + 1 : tail.length;
  const std::int64_t wordsEnd = std::min(wordsStart + kSigHeaderWordsLength, tail.length);
  const char* words = tail.bytes + wordsStart;
  const std::int64_t wordsLen = wordsEnd - wordsStart;
  std::ptrdiff_t p = 0;
  if (!ScanHexField(words, wordsLen, &p, 4, false, &record.requiredVersion) ||
      !ScanHexField(words, wordsLen, &p, 4, false, &record.headerWord2) ||
      !ScanHexField(words, wordsLen, &p, 8, false, &record.certLength)) {
    return kVerifyMalformed;
  }
  return sigIdx;
}

// The signature value, the key, the validity line and the tail after it.
int ParseSignatureSection(const TailWindow& tail, std::int64_t sigIdx, SignatureRecord& record) {
  const char* t = tail.bytes;
  const std::int64_t afterHeader = sigIdx + kSigHeaderCovered;
  if (afterHeader > tail.length) return kVerifyMalformed;
  const std::ptrdiff_t lineEnd = FindLineEnd(t + afterHeader, tail.length - afterHeader);
  if (lineEnd < 0) return kVerifyMalformed;
  std::ptrdiff_t pos = afterHeader + lineEnd;
  if (!ScanWordRun(t, tail.length, &pos, &record.signature) || !ScanWordRun(t, tail.length, &pos, &record.modulus)) {
    return kVerifyMalformed;
  }
  const std::ptrdiff_t validityStart = pos;
  std::uint32_t from = 0, to = 0;
  if (!ScanHexWord(t, tail.length, &pos, &from) || !ScanHexWord(t, tail.length, &pos, &to)) return kVerifyMalformed;
  record.validFrom = static_cast<std::int32_t>(from);
  record.validTo = static_cast<std::int32_t>(to);
  std::int64_t lastVisible = tail.length - 1;
  while (lastVisible >= 0 && IsScanSpace(static_cast<unsigned char>(t[lastVisible]))) --lastVisible;
  if (lastVisible - validityStart > kMaxTailSpan) return kVerifyMalformed;
  return kVerifyValid;
}

// The whole signature block of the tail: header, version, section.
int ParseSignatureBlock(const TailWindow& tail, SignatureRecord& record, BlockLayout& layout) {
  const std::int64_t sigIdx = ParseSignatureHeader(tail, record);
  if (sigIdx < 0) return static_cast<int>(sigIdx);
  layout.sigOff = tail.start + sigIdx;
  layout.digestLimit = layout.sigOff + kSigHeaderCovered;
  layout.certStart = layout.sigOff - static_cast<std::int64_t>(record.certLength);
  if (record.requiredVersion > kVerifierVersion) return kVerifyNeedsNewer;
  return ParseSignatureSection(tail, sigIdx, record);
}

// ---- digest, public operation, verdict

int DigestCoveredBytes(SignedInput& in, const BlockLayout& layout, std::uint32_t typeFlags, unsigned char digest[16]) {
  if (!in.Seek(0)) return kVerifySeekFailed;
  const int flags = static_cast<int>(typeFlags & kTypeTextMode);
  const std::int64_t digested =
      in.bytes ? DigestMemory(reinterpret_cast<const unsigned char*>(in.bytes), in.size, digest, layout.digestLimit, flags)
               : DigestFile(in.file.get(), digest, layout.digestLimit, flags);
  if (digested == layout.digestLimit) return kVerifyValid;
  if (digested == kDigestAborted) return kVerifyAborted;
  if (digested < 0) return kVerifyIoError;
  return kVerifyMalformed;  // the file ends before the signature header
}

// The public operation on the signature and the comparison of the
// recovered message; signedOn and serialNumber are taken either way.
bool SignatureMatches(const unsigned char digest[16], SignatureRecord& record) {
  unsigned char message[64] = {};
  int bits = 0;
  const int status = PublicOperation(record.modulus, record.signature, &bits, message);
  record.signedOn = LoadBE32(message + 24);
  record.serialNumber = LoadBE32(message + 28);
  return status == 0 && bits == 256 && std::memcmp(message, digest, 16) == 0 &&
         LoadBE32(message + 16) == static_cast<std::uint32_t>(record.validFrom) &&
         LoadBE32(message + 20) == static_cast<std::uint32_t>(record.validTo);
}

// "Not yet valid" is tested before "expired".
int Verdict(bool matches, const SignatureRecord& record, std::int64_t now) {
  if (!matches) return kVerifyMismatch;
  if (record.validFrom > now) return kVerifyNotYetValid;
  if (record.validTo < now) return kVerifyExpired;
  return kVerifyValid;
}

// ---- the certificate section

void ApplyCertificateLetter(char letter, SignatureRecord& record) {
  if (letter == 'C') {
    record.typeFlags |= kTypeNotarized;
  } else if (letter == 'U') {
    record.typeFlags &= ~kTypeNotarized;
  } else {
    record.resultFlags |= kResultNoCertificateData;
  }
}

// The last occurrence of `marker` in the file from `from` to its end, as a
// file offset, read in bounded chunks. -1 when there is none; *readNothing
// tells that the very first read yielded no byte.
std::int64_t FindLastMarkerInFile(SignedInput& in, std::int64_t from, const SearchNeedle& marker, bool* readNothing) {
  *readNothing = false;
  if (!in.Seek(from)) return -1;
  if (in.bytes) {
    if (from >= in.size) {
      *readNothing = true;
      return -1;
    }
    const std::int64_t hit = FindLastBytes(in.bytes + from, in.size - from, marker);
    return hit >= 0 ? from + hit : -1;
  }
  const auto keep = static_cast<std::int64_t>(marker.bytes().size()) - 1;
  // Not cleared: only the bytes read are looked at.
  const std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(kScanChunk + keep)]);
  char* const buf = buffer.get();
  std::int64_t held = 0;          // bytes in buf
  std::int64_t heldStart = from;  // file offset of buf[0]
  std::int64_t last = -1;
  bool first = true;
  for (;;) {
    const std::size_t got = in.Read(buf + held, static_cast<std::size_t>(kScanChunk));
    if (got == 0) {
      if (first) *readNothing = true;
      break;
    }
    first = false;
    held += static_cast<std::int64_t>(got);
    const std::int64_t hit = FindLastBytes(buf, held, marker);
    if (hit >= 0) last = heldStart + hit;
    // Keep the last marker-length-1 bytes: a marker may straddle two reads.
    const std::int64_t carry = held < keep ? held : keep;
    std::memmove(buf, buf + held - carry, static_cast<std::size_t>(carry));
    heldStart += held - carry;
    held = carry;
  }
  return last;
}

// FindLineEnd over the file's bytes [from, end): the offset past the first
// line end relative to `from`, or -3.
std::int64_t FindLineEndInFile(SignedInput& in, std::int64_t from, std::int64_t end) {
  if (end - from < 1 || !in.Seek(from)) return -3;
  for (std::int64_t pos = from; pos < end; ++pos) {
    const int c = in.Getc();
    if (c == EOF) return -3;
    if (c != '\r' && c != '\n') continue;
    if (pos + 1 < end) {
      const int d = in.Getc();
      if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) return pos + 2 - from;
    }
    return pos + 1 - from;
  }
  return -3;
}

// Text mode: the certificate header is searched for from 1000 bytes before
// where certLength puts it, because a line-end conversion may have changed
// the data's length. The data start goes to *dataStart.
int LocateTextCertificateData(SignedInput& in, std::int64_t size, const BlockLayout& layout, SignatureRecord& record,
                              std::int64_t* dataStart) {
  const std::int64_t hdr = layout.certStart - kCertHeaderLength;
  const std::int64_t readStart = hdr - kCertSlack > 0 ? hdr - kCertSlack : 0;
  if (!in.Seek(readStart)) return kVerifySeekFailed;
  bool readNothing = false;
  const std::int64_t marker = FindLastMarkerInFile(in, readStart, kCertMarker, &readNothing);
  if (readNothing) return kVerifyIoError;
  if (marker < 0) return kVerifyMalformed;
  const std::int64_t letterOff = marker + static_cast<std::int64_t>(kCertMarker.bytes().size());
  char letter = '\0';
  if (letterOff < size && in.Seek(letterOff)) {
    const int c = in.Getc();
    if (c != EOF) letter = static_cast<char>(c);
  }
  ApplyCertificateLetter(letter, record);
  const std::int64_t end = FindLineEndInFile(in, letterOff, size);
  if (end < 0) return kVerifyMalformed;
  *dataStart = letterOff + end;
  // A certificate header found after the signature header (in the tail)
  // would give a negative length.
  if (*dataStart > layout.sigOff) return kVerifyMalformed;
  return kVerifyValid;
}

// Binary mode: the header lies exactly where certLength puts it, and only
// its letter is looked at.
int LocateBinaryCertificateData(SignedInput& in, const BlockLayout& layout, SignatureRecord& record,
                                std::int64_t* dataStart) {
  const std::int64_t hdr = layout.certStart - kCertHeaderLength;
  // A header before the start of the file is a damaged block, not an
  // input/output failure.
  if (hdr < 0) return kVerifyMalformed;
  if (!in.Seek(hdr)) return kVerifySeekFailed;
  char header[kCertHeaderLength] = {};
  if (in.Read(header, sizeof header) == 0) return kVerifyIoError;
  ApplyCertificateLetter(header[kCertLetterOffset], record);
  *dataStart = layout.certStart;
  return kVerifyValid;
}

// Copies `length` bytes of `in` from `from` to the file `outPath` (created
// or truncated). False when anything of it fails; *error then holds its
// errno (0 when the output is the signed file or the input ended early).
bool WriteRangeToFile(const SignedInput& in, std::int64_t from, std::int64_t length, const std::string& outPath,
                      int* error) {
  if (IsSameFile(in.fd, outPath)) return false;
  const int out = platform::OpenFile(outPath, platform::OpenFor::WriteTruncate);
  if (out < 0) {
    NoteError(*error, errno);
    return false;
  }
  const RangeCopyResult r = in.CopyTo(from, out, length);
  if (r.failed) NoteError(*error, r.error);
  const bool closed = platform::CloseFile(out);
  if (!closed) NoteError(*error, errno);
  return closed && !r.failed && r.copied == length;
}

// Copies `length` bytes of `in` from `from` into `out`. False when a read
// fails or the input ends early (*error then holds the read's errno, or 0).
bool ReadRangeToMemory(const SignedInput& in, std::int64_t from, std::int64_t length, std::string& out, int* error) {
  out.clear();
  if (from < 0 || length < 0) return false;
  if (in.bytes) {
    if (from > in.size || length > in.size - from) return false;
    out.assign(in.bytes + from, static_cast<std::size_t>(length));
    return true;
  }
  out.resize(static_cast<std::size_t>(length));
  const std::int64_t got = platform::ReadAt(in.fd, out.data(), static_cast<std::size_t>(length), from);
  if (got != length) {
    if (got < 0) NoteError(*error, errno);
    out.clear();
    return false;
  }
  return true;
}

// ---- the original-file record and the original

// The record's marker, name, attributes and times. Its window ends where
// certLength puts the certificate data plus 1000 bytes; in text mode it
// starts earlier by as much as the data grew in a line-end conversion, so
// that the record before a header that moved back is still found. The
// original's length goes to *originalLength.
int ParseOriginalFileRecord(SignedInput& in, const BlockLayout& layout, std::int64_t dataStart, SignatureRecord& record,
                            std::int64_t* originalLength) {
  const std::int64_t certStart = layout.certStart;
  const std::int64_t grewBy = dataStart < certStart ? std::min(certStart - dataStart, kMaxGrowth) : 0;
  const std::int64_t fnatStart = certStart - kFnatBefore - grewBy > 0 ? certStart - kFnatBefore - grewBy : 0;
  const std::int64_t fnatEnd = (certStart - kFnatBefore > 0 ? certStart - kFnatBefore : 0) + kFnatWindow;
  if (!in.Seek(fnatStart)) return kVerifySeekFailed;
  // Every look at the window stays inside winLen bytes.
  char own[kFnatWindow + kMaxGrowth];
  std::size_t got = 0;
  const char* const win = in.ReadView(own, static_cast<std::size_t>(fnatEnd - fnatStart), &got);
  const auto winLen = static_cast<std::int64_t>(got);
  if (winLen == 0) return kVerifyNothingRead;
  const std::int64_t fnat = FindLastBytes(win, winLen, kFnatMarker);
  if (fnat < 0) return kVerifyMalformed;
  // The separator line end before the record belongs to neither piece. Only
  // bytes inside the window are looked at.
  std::int64_t dropped = 0;
  if (fnat >= 1 && (win[fnat - 1] == '\n' || win[fnat - 1] == '\r')) {
    dropped = 1;
    if (fnat >= 2 && ((win[fnat - 1] == '\n' && win[fnat - 2] == '\r') ||
                      (win[fnat - 1] == '\r' && win[fnat - 2] == '\n'))) {
      dropped = 2;
    }
  }
  *originalLength = fnatStart + fnat - dropped;
  const std::int64_t nameStart = fnat + static_cast<std::int64_t>(kFnatMarker.bytes().size());
  const std::ptrdiff_t nameLineEnd = FindLineEnd(win + nameStart, winLen - nameStart);
  if (nameLineEnd < 0) return kVerifyMalformed;
  std::int64_t nameLen = nameLineEnd;
  while (nameLen > 0 && (win[nameStart + nameLen - 1] == '\r' || win[nameStart + nameLen - 1] == '\n')) --nameLen;
  if (nameLen == 0 || nameLen > kMaxOriginalName) return kVerifyMalformed;
  // The name is a text: a NUL in it ends it.
  record.originalName.assign(win + nameStart, static_cast<std::size_t>(BoundedStrlen(win + nameStart, nameLen)));
  std::ptrdiff_t p = nameStart + nameLineEnd;
  std::uint32_t v[7];
  // The usual line of seven words at once, else field by field.
  if (!ScanWordLine(win, winLen, p, 7, v)) {
    for (auto& x : v) {
      if (!ScanHexField(win, winLen, &p, 8, false, &x)) return kVerifyMalformed;
    }
  }
  record.fileAttributes = v[0];
  record.creationTime = {v[1], v[2]};
  record.lastAccessTime = {v[3], v[4]};
  record.lastWriteTime = {v[5], v[6]};
  return kVerifyValid;
}

// The flags of an original's copy: a failed copy or close sets 0x04 (with
// its reason), else 0x10. A file that ended early is copied as far as it
// goes.
void NoteOriginalCopy(const RangeCopyResult& r, bool closed, int closeErrno, SignatureRecord& record,
                      OutputErrors& errors) {
  if (r.failed) {
    record.resultFlags |= kResultOriginalNotWritten;
    NoteError(errors.original, r.error);
  }
  if (!closed) {
    record.resultFlags |= kResultOriginalNotWritten;
    NoteError(errors.original, closeErrno);
  }
  if (!(record.resultFlags & kResultOriginalNotWritten)) record.resultFlags |= kResultOriginalWritten;
}

// The original's bytes, copied in large blocks (or by the kernel). False
// when the output could not be created at all.
bool CopyOriginal(const SignedInput& in, std::int64_t originalLength, const std::string& outPath,
                  SignatureRecord& record, OutputErrors& errors) {
  if (IsSameFile(in.fd, outPath)) {
    record.resultFlags |= kResultOriginalNotWritten;
    return false;
  }
  // A read-only original restored by an earlier check into the same output
  // would make this check unable to create its output: clear the attribute
  // of the existing file first.
  if (auto attrs = platform::GetFileAttributes(outPath);
      attrs && (*attrs & platform::kAttrReadOnly) && !(*attrs & platform::kAttrDirectory)) {
    platform::SetFileAttributes(outPath, *attrs & ~platform::kAttrReadOnly);
  }
  const int out = platform::OpenFile(outPath, platform::OpenFor::WriteTruncate);
  if (out < 0) {
    record.resultFlags |= kResultOriginalNotWritten;
    NoteError(errors.original, errno);
    return false;
  }
  const RangeCopyResult r = in.CopyTo(0, out, originalLength);
  const bool closed = platform::CloseFile(out);
  NoteOriginalCopy(r, closed, closed ? 0 : errno, record, errors);
  return true;
}

// The original copied on a second thread while the digest runs on the
// first. Only an output that can be put back as it was found is written
// this early: one that does not exist yet (removed again) or an empty
// regular file the owner may write (emptied again), and never the signed
// file or the certificate output. The thread touches nothing but the two
// descriptors, its result and the stop flag; it is joined before the
// result is read and on every way out.
class OverlappedCopy {
 public:
  OverlappedCopy() = default;
  OverlappedCopy(const OverlappedCopy&) = delete;
  OverlappedCopy& operator=(const OverlappedCopy&) = delete;
  ~OverlappedCopy() { Undo(); }

  // True when the copy runs; false: nothing was changed, and the copy is to
  // be made after the digest as before.
  bool Start(int inFd, std::int64_t length, const std::string& outPath, const std::string& certOutPath) {
    if (!Open(inFd, outPath, certOutPath)) return false;
    try {
      thread_ = std::thread([this, inFd, length] {
        result_ = CopyRange(inFd, 0, out_, length, RangeCopyWay::KernelFirst, &stop_);
      });
    } catch (const std::system_error&) {
      Undo();
      return false;
    }
    return true;
  }

  bool Running() const { return out_ >= 0; }

  // Waits for the copy and sets the original's flags as a copy after the
  // digest would.
  void Finish(SignatureRecord& record, OutputErrors& errors) {
    if (thread_.joinable()) thread_.join();
    const bool closed = platform::CloseFile(out_);
    const int closeErrno = closed ? 0 : errno;
    out_ = -1;
    NoteOriginalCopy(result_, closed, closeErrno, record, errors);
  }

  // The check ends before the original is due: stop the copy and leave the
  // output as it was found.
  void Undo() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
    if (out_ < 0) return;
    if (created_) {
      // Only the file made here: the name may have been taken over since.
      platform::FileInfo a, b;
      if (platform::FileInfoOfDescriptor(out_, &a) && platform::FileInfoOf(path_, &b) && platform::SameFile(a, b)) {
        platform::DeleteFile(path_);
      }
    } else if (!platform::TruncateFile(out_, 0)) {
      // Nothing more can be done about it; the check's result stands.
    }
    platform::CloseFile(out_);
    out_ = -1;
  }

 private:
  bool Open(int inFd, const std::string& outPath, const std::string& certOutPath) {
    if (outPath == certOutPath) return false;
    created_ = true;
    int out = platform::OpenFile(outPath, platform::OpenFor::WriteNew);
    if (out < 0 && errno == EEXIST) {
      created_ = false;
      out = platform::OpenFile(outPath, platform::OpenFor::WriteExisting);
    }
    if (out < 0) return false;
    out_ = out;
    path_ = outPath;
    platform::FileInfo o, in, cert;
    const bool usable = platform::FileInfoOfDescriptor(out, &o) && platform::FileInfoOfDescriptor(inFd, &in) &&
                        o.regular && (created_ || (o.size == 0 && o.writable)) &&
                        !platform::SameFile(o, in) &&
                        !(!certOutPath.empty() && platform::FileInfoOf(certOutPath, &cert) &&
                          platform::SameFile(cert, o));
    if (!usable) {
      // Not written to: a file found here stays as it is.
      if (created_) platform::DeleteFile(outPath);
      platform::CloseFile(out);
      out_ = -1;
      return false;
    }
    return true;
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  RangeCopyResult result_;
  int out_ = -1;
  bool created_ = false;
  std::string path_;
};

// The recorded file times and attributes, on the output opened again as an
// existing file.
void RestoreTimesAndAttributes(const std::string& outPath, SignatureRecord& record, OutputErrors& errors) {
  if (FilePtr again(platform::OpenStream(outPath, "r+b")); !again) {
    record.resultFlags |= kResultAttributesNotRestored;
    NoteError(errors.attributes, errno);
  } else {
    again.reset();
    const std::uint64_t creation = record.creationTime.Ticks();
    const std::uint64_t access = record.lastAccessTime.Ticks();
    const std::uint64_t write = record.lastWriteTime.Ticks();
    const bool c = record.creationTime.Recorded();
    const bool a = record.lastAccessTime.Recorded();
    const bool w = record.lastWriteTime.Recorded();
    errno = 0;
    if ((c || a || w) &&
        !platform::SetFileTimes(outPath, c ? &creation : nullptr, a ? &access : nullptr, w ? &write : nullptr)) {
      record.resultFlags |= kResultAttributesNotRestored;
      NoteError(errors.attributes, errno, EINVAL);  // no errno: a time the system cannot hold
    }
    if (!c || !a || !w) record.resultFlags |= kResultAttributesNotRestored;
  }
  if (record.fileAttributes == kNoAttributes) {
    record.resultFlags |= kResultAttributesNotRestored;
  } else if (errno = 0; !platform::SetFileAttributes(outPath, record.fileAttributes)) {
    record.resultFlags |= kResultAttributesNotRestored;
    NoteError(errors.attributes, errno);
  }
}

}  // namespace

int VerifySignedFile(const std::string& path, const std::string& originalOutPath, const std::string& certOutPath,
                     SignatureRecord& record, OutputErrors* errorsOut) {
  return VerifySignedFile(path, originalOutPath, certOutPath, record, errorsOut, VerifyOptions{});
}

int VerifySignedFile(const std::string& path, const std::string& originalOutPath, const std::string& certOutPath,
                     SignatureRecord& record, OutputErrors* errorsOut, const VerifyOptions& options) {
  CertificateMemory* const memory = options.certificateMemory;
  if (memory) {
    memory->data.clear();
    memory->used = false;
  }
  record = SignatureRecord{};
  OutputErrors unused;
  OutputErrors& errors = errorsOut ? *errorsOut : unused;
  errors = OutputErrors{};

  // Open the file and locate the block in its tail.
  SignedInput input;
  std::vector<char> ownBuffer;
  std::int64_t size = 0;
  if (const int rc =
          OpenRegularFile(path, options, options.readBuffer ? *options.readBuffer : ownBuffer, &input, &size);
      rc != kVerifyValid) {
    return rc;
  }
  if (options.fileSize) *options.fileSize = size;
  TailWindow tail;
  if (const int rc = ReadTail(input, size, tail); rc != kVerifyValid) return rc;

  // Parse the signature header and section.
  BlockLayout layout;
  if (const int rc = ParseSignatureBlock(tail, record, layout); rc != kVerifyValid) return rc;

  // The rest of the block, in its order: the certificate section, then the
  // original-file record. They are read before the digest so that the
  // original's extent is known and its copy can run beside the digest, but
  // their failures count only after it: a damaged file ends as a check that
  // reads them there would end.
  const SignatureRecord beforeDigest = record;
  std::int64_t dataStart = 0;
  const int located = (record.typeFlags & kTypeTextMode) ? LocateTextCertificateData(input, size, layout, record, &dataStart)
                                                         : LocateBinaryCertificateData(input, layout, record, &dataStart);
  std::int64_t originalLength = 0;
  const int recordParsed =
      located == kVerifyValid ? ParseOriginalFileRecord(input, layout, dataStart, record, &originalLength) : located;
  input.ClearError();
  OverlappedCopy copy;
  if (recordParsed == kVerifyValid && !originalOutPath.empty() && originalLength >= kOverlapFrom) {
    copy.Start(input.fd, originalLength, originalOutPath, certOutPath);
  }

  // Digest everything up to the blank after certLength. A check that ends
  // here tells only what it read up to the digest, and the copy is undone
  // (its destructor).
  unsigned char digest[16];
  if (const int rc = DigestCoveredBytes(input, layout, record.typeFlags, digest); rc != kVerifyValid) {
    record = beforeDigest;
    return rc;
  }

  // The public operation, the comparison and the verdict by the current
  // time; it is returned only once the outputs have been handled.
  const bool matches = SignatureMatches(digest, record);
  const int pending = Verdict(matches, record, platform::CurrentTime());

  // The certificate section, written out as it stands.
  if (located != kVerifyValid) return located;
  const std::int64_t certLength = layout.sigOff - dataStart;
  if (record.resultFlags & kResultNoCertificateData) {
    // Nothing to write.
  } else if (memory && certLength <= static_cast<std::int64_t>(kCertificateDataInMemory)) {
    memory->used = true;
    if (!ReadRangeToMemory(input, dataStart, certLength, memory->data, &errors.certificate)) {
      record.resultFlags |= kResultCertificateNotWritten;
    }
  } else if (!certOutPath.empty() &&
             !WriteRangeToFile(input, dataStart, certLength, certOutPath, &errors.certificate)) {
    record.resultFlags |= kResultCertificateNotWritten;
  }

  // The original with its times and attributes.
  if (recordParsed != kVerifyValid) return recordParsed;
  if (copy.Running()) {
    copy.Finish(record, errors);
    RestoreTimesAndAttributes(originalOutPath, record, errors);
  } else if (!originalOutPath.empty() && CopyOriginal(input, originalLength, originalOutPath, record, errors)) {
    RestoreTimesAndAttributes(originalOutPath, record, errors);
  }
  return pending;
}

}  // namespace qlx
