// The block appended to a signed file: reading it, checking its signature,
// writing out the certificate data and recovering the original file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "platform/file_io.h"

namespace qlx {

// VerifySignedFile results.
constexpr int kVerifyValid = 0;          // matches, the current time is within the period
constexpr int kVerifyExpired = 1;        // matches, the period is over
constexpr int kVerifyNotYetValid = 2;    // matches, the period has not begun
constexpr int kVerifyMismatch = 500;     // digest, recovered message or period differ
constexpr int kVerifyAborted = 600;      // the user aborted the digest
constexpr int kVerifyNeedsNewer = -200;  // requiredVersion above kVerifierVersion
constexpr int kVerifyMalformed = -100;   // no block, or a malformed or truncated one
constexpr int kVerifyNoSize = -1;        // the file's size cannot be determined
constexpr int kVerifyOpenFailed = -2;    // the file cannot be opened for reading
constexpr int kVerifyFirstSeekFailed = -3;
constexpr int kVerifyNothingRead = -4;   // the tail or the original-file window is empty
constexpr int kVerifySeekFailed = -6;    // a later seek
constexpr int kVerifyIoError = -7;       // the digest's I/O, or the certificate window is empty

// The highest block version this verifier reads: major * 256 + minor.
constexpr std::uint32_t kVerifierVersion = 0x0100;

// typeFlags bits.
constexpr std::uint32_t kTypeNotarized = 0x01;       // certificate letter C
constexpr std::uint32_t kTypeTextMode = 0x80;        // signature letter T or S
constexpr std::uint32_t kTypeSelfExtracting = 0x100; // signature letter X or W

// resultFlags bits.
constexpr std::uint32_t kResultNoCertificateData = 0x01;
constexpr std::uint32_t kResultCertificateNotWritten = 0x02;
constexpr std::uint32_t kResultOriginalNotWritten = 0x04;
constexpr std::uint32_t kResultAttributesNotRestored = 0x08;
constexpr std::uint32_t kResultOriginalWritten = 0x10;

constexpr std::uint32_t kNoAttributes = 0xFFFFFFFF;
constexpr int kMaxOriginalName = 260;

// A Windows FILETIME (100 ns ticks since 1601-01-01 UTC) as the block
// records it: low half, then high half. Both halves 0: not recorded.
struct FileTime {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint64_t Ticks() const { return (static_cast<std::uint64_t>(high) << 32) | low; }
  bool Recorded() const { return low != 0 || high != 0; }
};

struct SignatureRecord {
  std::uint32_t requiredVersion = 0;
  std::uint32_t headerWord2 = 0;  // read, not used
  std::uint32_t certLength = 0;   // as the header states it
  BigNum modulus{};               // the signer's public key N
  BigNum signature{};             // the signature value S
  std::int32_t validFrom = 0;
  std::int32_t validTo = 0;
  std::uint32_t signedOn = 0;      // from the recovered message
  std::uint32_t serialNumber = 0;  // from the recovered message
  std::uint32_t typeFlags = 0;
  std::uint32_t resultFlags = 0;
  std::uint32_t fileAttributes = kNoAttributes;
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  std::string originalName;  // at most kMaxOriginalName characters
};

// Why an output was not written, for a caller that tells the user: the
// errno of the first failure behind each resultFlags bit. 0 when the bit is
// clear, or when its cause was no failing system call (an output naming the
// signed file itself, times or attributes the block does not record).
struct OutputErrors {
  int certificate = 0;  // kResultCertificateNotWritten
  int original = 0;     // kResultOriginalNotWritten
  int attributes = 0;   // kResultAttributesNotRestored
};

// Reads and checks the signed file `path`. The certificate data goes to
// `certOutPath` and the original file (without the block, with its recorded
// attributes and file times) to `originalOutPath`; an empty path skips that
// output. `record` is reset at entry and filled as far as the check gets.
// Only a regular file is read: a FIFO, socket, device or folder gives
// kVerifyNoSize without blocking.
// Returns one of the kVerify* results; failures to write an output do not
// change it but set resultFlags bits, and their reasons go to `errors` when
// it is given.
// The original may be copied while the digest runs (on a second thread that
// has ended when this returns): into an output that does not exist yet or is
// an empty file, which is removed or emptied again when the check ends before
// the original would have been written.
int VerifySignedFile(const std::string& path, const std::string& originalOutPath, const std::string& certOutPath,
                     SignatureRecord& record, OutputErrors* errors = nullptr);

// Certificate data kept in memory for a caller that only reads it back
// (qlcheck): no file is written and read again for it.
constexpr std::size_t kCertificateDataInMemory = std::size_t{1} << 20;
struct CertificateMemory {
  std::string data;
  // True when the last check put its certificate data here; false when it
  // wrote none, or went to the certificate file because it was longer than
  // kCertificateDataInMemory.
  bool used = false;
};

struct VerifyOptions {
  // Certificate data up to kCertificateDataInMemory bytes goes here instead
  // of to certOutPath (which receives longer data, as before).
  CertificateMemory* certificateMemory = nullptr;
  // The caller has just found `path` to be a regular file (a folder's entry
  // type), so it is not looked at once more before it is opened; what is
  // opened is still checked to be one.
  bool knownRegular = false;
  // Receives the size of the file read, once it is open (else it is left as
  // it was).
  std::int64_t* fileSize = nullptr;
  // Open `nameInFolder` in this open folder instead of `path`, which names
  // the same file (and is what is looked at when the open fails).
  const platform::FolderHandle* folder = nullptr;
  std::string nameInFolder;
  // A small file is read whole into this buffer, kept by a caller that
  // checks many files (it grows to the largest such file, at most 64 KiB);
  // null: a buffer of the check's own.
  std::vector<char>* readBuffer = nullptr;
};

// The same check, with `options`.
int VerifySignedFile(const std::string& path, const std::string& originalOutPath, const std::string& certOutPath,
                     SignatureRecord& record, OutputErrors* errors, const VerifyOptions& options);

}  // namespace qlx
