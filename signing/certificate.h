// Notary certificates: cutting them out of the extracted certificate data,
// parsing one, checking the notary's signature over its text, and filling
// the placeholders of its free text for display.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "crypto/bignum.h"

namespace qlx {

// ReadNextCertificate results.
constexpr int kCertRead = 0;
constexpr int kCertEndOfData = 1;
constexpr int kCertReadError = -2;    // while looking for a header
constexpr int kCertUnterminated = -3; // the data ends inside a certificate
constexpr int kCertTooLong = -4;      // 10000 characters or more
constexpr std::size_t kMaxCertificateText = 10000;

// ParseCertificate results besides 0, 1 and 2 (the notary signature checks
// and the current time is within, after or before the notary key's period).
constexpr int kCertBadSignature = 101;
constexpr int kCertNoHeader = -1;
constexpr int kCertNoLineEnd = -2;
constexpr int kCertNoNames = -5;        // "Issued by:" or "Issued to:" missing
constexpr int kCertBadKeyWords = -10;   // a key word or a period missing or malformed
constexpr int kCertBadSignatureWords = -11;
constexpr int kCertNoMarker = -12;

// VerifyTextSignature results besides 0, 1 and 2.
constexpr int kTextSigOperationFailed = -1;
constexpr int kTextSigBadLength = -2;
constexpr int kTextSigDigestDiffers = -3;
constexpr int kTextSigPeriodDiffers = -4;

struct NotaryCertificate {
  std::int32_t formatVersion = 0;  // 1 "V.1.0", 0 no version, -1 another version (read like 1)
  std::string certificateText;     // the free text, placeholders unfilled
  BigNum subjectKey{};
  std::int32_t subjectValidFrom = 0;
  std::int32_t subjectValidTo = 0;
  std::string subjectId;
  std::string issuedTo;
  BigNum notaryKey{};
  std::int32_t notaryValidFrom = 0;
  std::int32_t notaryValidTo = 0;
  std::string notaryId;
  std::string issuedBy;
  std::uint32_t serialNumber = 0;
  std::uint32_t issueDate = 0;
  std::int32_t certValidFrom = 0;
  std::int32_t certValidTo = 0;
};

struct SignaturePeriod {
  std::int32_t from = 0;
  std::int32_t to = 0;
};

// Reads the next certificate of the extracted certificate data `stream`
// (opened for binary reading) into `out`, with CR LF line ends.
int ReadNextCertificate(std::FILE* stream, std::string& out);
// The same over certificate data in memory, from *pos on; *pos moves past
// what was read.
int ReadNextCertificate(std::string_view data, std::size_t* pos, std::string& out);

// Parses one certificate text and checks the notary's signature over it. A
// NUL in the text ends it.
int ParseCertificate(std::string_view text, NotaryCertificate& cert);

// Checks that `signature` under `key` recovers the digest of the canonical
// `text` with `period`; stores the issue date and serial number it carries.
int VerifyTextSignature(const BigNum& key, SignaturePeriod period, const BigNum& signature, const std::string& text,
                        std::uint32_t* issueDateOut, std::uint32_t* serialOut);

// A time as "%b %d, %Y %H:%M:%S GMT" in UTC with English month names, or ""
// for a time that cannot be converted (one before 1970-01-01, which the
// system's C library rejects).
std::string FormatCertificateTime(std::int64_t seconds);

// The free text with "<SERIALNUM>", "<ISSUEDATE>", "<SIGNATUREID>",
// "<VALIDFROM>" and "<VALIDTO>" filled in.
std::string FormatCertificateText(const NotaryCertificate& cert);

}  // namespace qlx
