/*
 * Feeds arbitrary bytes to the readers of signed files, certificates and signer information, and
 * stops the process when a result breaks a promise that callers rely on. Readers that take a path
 * get the input through a file in a work folder; the stream reader gets it through a memory
 * stream. Return codes are checked against the known sets, and results are checked for
 * consistency: two readers of the same data must agree, and classifying the same file twice must
 * give the same outcome. Failures to set up the files end a run quietly, so they do not count as
 * findings.
 */
#include "signing/fuzz/fuzz_entries.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "signing/certificate.h"
#include "signing/outcome.h"
#include "signing/signed_file.h"
#include "signing/signer_info.h"

namespace qlx::fuzz {
namespace {

// The results are not judged here: any code is fine, a crash, a hang or a
// sanitizer report is not. What is checked are the promises the callers
// rely on.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    // A trap ends the process with a signal, which the fuzzer records together with the input.
    // Unlike assert, it stays in builds that define NDEBUG.
    __builtin_trap();
  }
}

// A result code added to VerifySignedFile has to be added here too, or the first input that
// reaches it will trap.
bool KnownVerifyResult(int r) {
  switch (r) {
    case kVerifyValid: case kVerifyExpired: case kVerifyNotYetValid: case kVerifyMismatch: case kVerifyAborted:
    case kVerifyNeedsNewer: case kVerifyMalformed: case kVerifyNoSize: case kVerifyOpenFailed:
    case kVerifyFirstSeekFailed: case kVerifyNothingRead: case kVerifySeekFailed: case kVerifyIoError:
      return true;
    default:
      return false;
  }
}

}  // namespace

const std::string& FuzzWorkDir() {
  // The initialiser of a local static runs once, so later calls return the same folder. mkdtemp
  // writes the final name over the six X characters, which is why it needs the string's own
  // writable buffer.
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qlx-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

void CheckSignedFileBytes(const std::uint8_t* data, std::size_t size, const std::string& workDir) {
  const std::string input = workDir + "/input.sig";
  std::FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  // A partly written file would test bytes other than the fuzzer's input, and a crash could not be
  // replayed from it.
  if (!written) return;
  SignatureRecord rec;
  const int r = VerifySignedFile(input, workDir + "/original.out", workDir + "/cert.out", rec);
  Require(KnownVerifyResult(r), "VerifySignedFile returns one of its codes");
  Require(rec.originalName.size() <= static_cast<std::size_t>(kMaxOriginalName), "originalName within 260");
  // Removed so that no output of this input is left for the next one. Either file may not exist,
  // and a failed remove is of no interest.
  std::remove((workDir + "/original.out").c_str());
  std::remove((workDir + "/cert.out").c_str());
}

void ReadCertificates(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NotaryCertificate cert;
  // The whole input goes to the parser first, with its line ends and NULs untouched. In the loop
  // below the parser sees only text that the reader has already cut and normalised.
  ParseCertificate(bytes, cert);
  // fmemopen may refuse a size of zero, and the parser has already had the empty input.
  if (size == 0) return;
  // The cast only satisfies the signature of fmemopen; a stream opened with "rb" does not write to
  // the buffer.
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return;
  std::string text, inMemory;
  std::size_t pos = 0;
  // The cap bounds the time spent on an input packed with tiny certificates.
  for (int i = 0; i < 100; ++i) {
    const int r = ReadNextCertificate(f, text);
    Require(r == kCertRead || r == kCertEndOfData || r == kCertReadError || r == kCertUnterminated ||
                r == kCertTooLong,
            "ReadNextCertificate returns one of its codes");
    // Both readers have to be called once in each round, since each keeps its own place in the
    // data. The text is compared after failures as well.
    Require(ReadNextCertificate(bytes, &pos, inMemory) == r && inMemory == text,
            "the reader over memory cuts as the one over a stream");
    if (r != kCertRead) break;
    Require(text.size() < kMaxCertificateText + 1000, "certificate text bounded");
    const int p = ParseCertificate(text, cert);
    Require(p == 0 || p == 1 || p == 2 || p == kCertBadSignature || p == kCertNoHeader || p == kCertNoLineEnd ||
                p == kCertNoNames || p == kCertBadKeyWords || p == kCertBadSignatureWords || p == kCertNoMarker,
            "ParseCertificate returns one of its codes");
    // Formatting is tried only after a result of 0, 1 or 2. `cert` is reused, so after a failed
    // parse it could hold a mixture of old and new fields.
    if (p >= 0 && p <= 2) FormatCertificateText(cert);
  }
  std::fclose(f);
}

void ReadSignerInformation(const std::uint8_t* data, std::size_t size) {
  // The parser is given at most kSignerInfoWindow bytes, and input beyond that is ignored.
  const std::size_t n = size < kSignerInfoWindow ? size : kSignerInfoWindow;
  SignerInfo info;
  const int r = ParseSignerInfo(std::string_view(reinterpret_cast<const char*>(data), n), info);
  Require(r == kSignerInfoRead || r == kSignerInfoMissing, "ParseSignerInfo returns one of its codes");
  if (r == kSignerInfoRead) {
    // Normalised text holds no lone CR and no LF without its CR.
    for (std::size_t i = 0; i < info.text.size(); ++i) {
      // Both directions are needed: this line catches a CR without an LF, the next an LF without a
      // CR. In "\r\r\n" the first CR fails, because another CR follows it.
      if (info.text[i] == '\r') Require(i + 1 < info.text.size() && info.text[i + 1] == '\n', "CR LF pairs");
      if (info.text[i] == '\n') Require(i > 0 && info.text[i - 1] == '\r', "LF after CR");
    }
  }
}

namespace {

bool SameKey(const BigNum& a, const BigNum& b) {
  for (int i = 0; i < kBigNumWords; ++i) {
    if (a.w[i] != b.w[i]) return false;
  }
  return true;
}

bool SameOutcome(const CheckOutcome& a, const CheckOutcome& b) {
  // The sizes are compared here, before the loop indexes both lists with the same number. Of each
  // certificate only the status and issuedTo are compared, so a difference in another certificate
  // field goes unnoticed.
  if (a.report != b.report || a.errorCode != b.errorCode || a.signatureResult != b.signatureResult ||
      a.signer.name != b.signer.name || a.signer.text != b.signer.text || a.signerName != b.signerName ||
      a.validCount != b.validCount || a.expiredCount != b.expiredCount || a.notYetValidCount != b.notYetValidCount ||
      a.trustedNotaryCount != b.trustedNotaryCount || a.certificates.size() != b.certificates.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.certificates.size(); ++i) {
    if (a.certificates[i].status != b.certificates[i].status ||
        a.certificates[i].certificate.issuedTo != b.certificates[i].certificate.issuedTo) {
      return false;
    }
  }
  return true;
}

// What ClassifyOutcome promises about one classification of good
// signature results (0, 1 or 2) with both outputs written.
void CheckOutcomePromises(const CheckOutcome& o, const SignatureRecord& rec, int result) {
  // The type flag decides which reports are allowed: signer reports belong to data without it,
  // plain and notarized reports to data with it, and an error may come from either with its own
  // codes.
  const bool notarized = (rec.typeFlags & kTypeNotarized) != 0;
  switch (o.report) {
    case OutcomeReport::ErrorReport:
      Require(notarized ? o.errorCode == kOutcomeNotaryFailure
                        : (o.errorCode == kVerifyMalformed || o.errorCode == kOutcomeIoError),
              "only a notary failure (notarized) or a missing block (signer information) is an error");
      Require(o.certificates.empty(), "no certificates after an error");
      break;
    case OutcomeReport::SignerReport:
      Require(!notarized, "signer report only for un-notarized data");
      Require(o.signatureResult == result, "the signature result is passed on");
      for (std::size_t i = 0; i < o.signer.text.size(); ++i) {
        if (o.signer.text[i] == '\r') Require(i + 1 < o.signer.text.size() && o.signer.text[i + 1] == '\n', "CR LF");
      }
      break;
    case OutcomeReport::PlainReport:
      Require(notarized, "plain report for certificate data only when notarized");
      Require(o.validCount + o.expiredCount + o.notYetValidCount == 0, "plain report: nothing counted");
      break;
    case OutcomeReport::NotarizedReport:
      Require(notarized, "notarized report only for notarized data");
      Require(o.validCount + o.expiredCount + o.notYetValidCount > 0, "notarized report: something counted");
      Require(o.signatureResult == result, "the signature result is passed on");
      break;
  }
  if (o.report == OutcomeReport::PlainReport || o.report == OutcomeReport::NotarizedReport) {
    const auto n = static_cast<int>(o.certificates.size());
    // Each count is bounded separately by the number of certificates kept, and trusted notaries
    // are counted among the valid certificates only.
    Require(o.trustedNotaryCount <= o.validCount && o.validCount <= n && o.expiredCount <= n &&
                o.notYetValidCount <= n,
            "counts bounded by the certificates kept");
    // Counted afresh from the list, so that the total cannot drift from the statuses it sums up.
    int valid = 0;
    for (const auto& c : o.certificates) {
      Require(c.status >= kCertStatusValid && c.status <= kCertStatusNotYetValid, "status 0, 1 or 2");
      Require(SameKey(c.certificate.subjectKey, rec.modulus), "every kept certificate notarizes the file's key");
      Require(c.certificate.subjectValidFrom == rec.validFrom && c.certificate.subjectValidTo == rec.validTo,
              "every kept certificate has the file's period");
      if (c.status == kCertStatusValid) ++valid;
    }
    Require(valid == o.validCount, "one valid certificate for each valid count");
    Require(o.certificates.empty() ? o.signerName.empty() : o.signerName == o.certificates.back().certificate.issuedTo,
            "signerName is the last certificate's issuedTo");
  }
}

}  // namespace

void ClassifyCertificateFile(const std::uint8_t* data, std::size_t size, const std::string& workDir) {
  const std::string path = workDir + "/cert.data";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return;

  SignatureRecord rec;
  // Sets the flag as if a verification had already written the original, because no signed file is
  // involved here.
  rec.resultFlags = kResultOriginalWritten;
  if (size > 0) {
    if (std::FILE* m = fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {
      std::string text;
      NotaryCertificate first;
      // If no certificate can be cut out, the record keeps its default key and period, and
      // classification still runs with those.
      if (ReadNextCertificate(m, text) == kCertRead) {
        ParseCertificate(text, first);  // whatever it returns, the key and period read so far
        rec.modulus = first.subjectKey;
        rec.validFrom = first.subjectValidFrom;
        rec.validTo = first.subjectValidTo;
      }
      std::fclose(m);
    }
  }
  // Trust every notary key whose lowest word is odd: any fixed rule will do.
  const TrustTest trusted = [](const BigNum& key, std::int32_t, std::int32_t) { return (key.w[0] & 1) != 0; };
  // A fixed clock makes the outcome depend on the input alone. With the real time, a period could
  // end between the two classifications and break the comparison below.
  const auto now = [] { return std::int64_t{1000000000}; };
  for (const std::uint32_t type : {kTypeNotarized, 0u}) {
    rec.typeFlags = type;
    // Derived from the size so that a replay picks the same value: an input of 7 bytes gives 1,
    // one of 9 bytes gives 0.
    const int result = static_cast<int>(size % 3);  // 0, 1 or 2: a good signature
    const CheckOutcome o = ClassifyOutcome(result, path, rec, trusted, now);
    CheckOutcomePromises(o, rec, result);
    // The view classifies again after every change of the Trusted List,
    // reading the same file: the same data gives the same outcome.
    Require(SameOutcome(o, ClassifyOutcome(result, path, rec, trusted, now)), "classification is repeatable");
  }
  std::remove(path.c_str());
}

}  // namespace qlx::fuzz
