// Test-only writers of the signed-file layout, notary certificates and
// signer-information blocks, signed with the test signer, so that every test
// makes the exact fixture it needs. Never linked into a program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/bignum.h"
#include "testing/signer/test_signer.h"

namespace qlx::testing {

// ---- pieces of the block, each exactly as a signer writes it

// A hex word as the block writes it: 8 upper-case digits.
std::string HexWord(std::uint32_t v);
// 32 words, 8 to a line, word 0 first, each line ended by `lineEnd`.
std::string WordLines(const BigNum& n, std::string_view lineEnd = "\r\n");
// "<!-- FNAT==* name" CR LF and the seven words (attributes and three
// FILETIMEs, low half first), with no line end after them: the certificate
// header begins with one.
std::string OriginalFileRecord(std::string_view name, std::uint32_t attributes, std::uint64_t creation,
                               std::uint64_t lastAccess, std::uint64_t lastWrite);
// CR LF "==CertBlock==" letter CR LF: always 18 bytes.
std::string CertificateHeader(char letter);
// "==SigBlock==" letter " %04X %04X %08X " and CR LF.
std::string SignatureHeader(char type, std::uint32_t requiredVersion, std::uint32_t headerWord2,
                            std::uint32_t certLength);
// "%08X %08X" CR LF.
std::string ValidityLine(std::int32_t from, std::int32_t to);
inline constexpr std::string_view kDefaultTail = "-->\r\n";

// ---- digests and messages

// The canonical text (white space folded) of a byte string.
std::string CanonicalText(std::string_view bytes);
// MD5 of bytes, or of their canonical text.
std::array<unsigned char, 16> BlockDigest(std::string_view bytes, bool textMode);
// The 32-byte signed message: digest, then four big-endian words.
std::array<unsigned char, 32> SignedMessage(const std::array<unsigned char, 16>& digest, std::uint32_t w16,
                                            std::uint32_t w20, std::uint32_t w24, std::uint32_t w28);

// ---- whole signed files

// FILETIMEs of 2001-05-17 00:00 UTC and the following days.
inline constexpr std::uint64_t kSampleCreation = 0x01C0DE6450CBC000ULL;
inline constexpr std::uint64_t kSampleAccess = 0x01C0DF2D7B358000ULL;
inline constexpr std::uint64_t kSampleWrite = 0x01C0DFF6A59F4000ULL;

struct SignedFileParts {
  std::string original = "Hello, world.\r\nSecond line.\r\n";
  std::string separator = "\r\n";
  std::string name = "hello.txt";
  std::uint32_t attributes = 0x20;
  std::uint64_t creation = kSampleCreation;
  std::uint64_t lastAccess = kSampleAccess;
  std::uint64_t lastWrite = kSampleWrite;
  char certLetter = 'N';
  std::string certData;
  char typeLetter = 'T';
  std::uint32_t requiredVersion = 0x0100;
  std::uint32_t headerWord2 = 0;
  std::optional<std::uint32_t> certLength;  // default: certData's size
  std::int32_t validFrom = 946684800;       // 2000-01-01
  std::int32_t validTo = 2082672000;        // 2035-12-31
  std::uint32_t signedOn = 990057600;       // 2001-05-17
  std::uint32_t serialNumber = 1001;
  std::string tail = std::string(kDefaultTail);
  // Replaces the whole record piece when set (a malformed record, another
  // line end in it).
  std::optional<std::string> recordOverride;
  const TestKey* key = nullptr;  // default: TestKey::Fixed(0)
};

struct SignedFile {
  std::string bytes;
  std::int64_t sigOff = 0;       // where "==SigBlock==" begins
  std::int64_t certStart = 0;    // where the certificate data begins
  std::int64_t validityOff = 0;  // where the validity line begins
  std::string original;          // what a check must recover
  BigNum signature{};
  BigNum modulus{};
};

// The signature section (signature, key, validity line, tail) for the
// covered bytes, signed with `parts`' key, period, date and serial.
std::string SignatureSection(const SignedFileParts& parts, const std::array<unsigned char, 16>& digest,
                             BigNum* signatureOut = nullptr);

// The whole signed file.
SignedFile MakeSignedFile(const SignedFileParts& parts);

// Writes a binary-mode signed file whose original is `zeroBytes` zero bytes
// (left as a hole where the file system allows it) followed by
// parts.original, without ever holding the zeros in memory. For checks of
// files beyond 32-bit offsets. Returns the file's size, or -1 on failure.
std::int64_t WriteZeroPrefixedSignedFile(const std::string& path, std::int64_t zeroBytes,
                                         const SignedFileParts& parts);

// Writes a signed file whose original is `pattern` repeated `repeats` times
// followed by parts.original, hashing as it writes (text mode for the type
// letters 'T' and 'S'), so that files of any size never sit in memory. For
// benchmarks. Returns the file's size, or -1 on failure.
std::int64_t WritePatternSignedFile(const std::string& path, std::string_view pattern, std::int64_t repeats,
                                    const SignedFileParts& parts);

// ---- notary certificates

struct CertificateParts {
  // "V.1.0" for the format 1.0 layout, "" for format 0, anything else for a
  // header with another version (read with the 1.0 layout).
  std::string version = "V.1.0";
  std::string issuedBy = "First Notary Service";
  std::string issuedTo = "Jane Q. Signer";
  std::string freeText = "This certifies key <SIGNATUREID>\r\nserial <SERIALNUM> issued <ISSUEDATE>\r\n";
  BigNum subjectKey{};
  std::int32_t subjectValidFrom = 946684800;
  std::int32_t subjectValidTo = 2082672000;
  std::int32_t certValidFrom = 946684800;  // written only by the 1.0 layout
  std::int32_t certValidTo = 2082672000;
  const TestKey* notary = nullptr;  // default: TestKey::Fixed(1)
  std::int32_t notaryValidFrom = 946684800;
  std::int32_t notaryValidTo = 2082672000;
  std::uint32_t issueDate = 990057600;
  std::uint32_t serialNumber = 5001;
  std::string lineEnd = "\r\n";
};

// The certificate text from its header line to its end line (with a line
// end), signed by the notary over the canonical text up to and including the
// "-----Signed Above-----" line.
std::string MakeCertificate(const CertificateParts& parts);

// ---- signer information

// The block with a start line, "Name:" name, one empty line, the
// information text, and the end line.
std::string MakeSignerInfoBlock(std::string_view name, std::string_view text, std::string_view lineEnd = "\r\n");

}  // namespace qlx::testing
