/*
 * Turns the number a signature check gave, its record and the extracted certificate data into the
 * report to show. Error results are settled first, then the record's flags, which tell whether
 * certificate data exists and whether it and the original were written. An unnotarized file then
 * yields signer information; a notarized one has its certificates read in turn, tied to the
 * signing key and period and sorted by the current time. Failures go through Error, which starts a
 * new outcome, so nothing gathered before them reaches the caller.
 */
#include "signing/outcome.h"

#include <ctime>

#include "platform/file_io.h"
#include "platform/files.h"

namespace qlx {
namespace {

CheckOutcome Error(int code) {
  CheckOutcome o;
  o.report = OutcomeReport::ErrorReport;
  o.errorCode = code;
  return o;
}

bool SameKey(const BigNum& a, const BigNum& b) {
  for (int i = 0; i < kBigNumWords; ++i) {
    if (a.w[i] != b.w[i]) return false;
  }
  return true;
}

}  // namespace

CheckOutcome ClassifyOutcome(int result, const std::string& certificatePath,
                             const SignatureRecord& record, const TrustTest& isTrusted,
                             const std::function<std::int64_t()>& now) {
  if (result == kVerifyMismatch) return Error(kVerifyMismatch);
  if (result == kVerifyMalformed) return Error(kVerifyMalformed);
  if (result == kVerifyAborted) return Error(kVerifyAborted);
  if (result == kVerifyNeedsNewer) return Error(kVerifyNeedsNewer);
  if (result < 0) return Error(kOutcomeIoError);
  if (result > kVerifyNotYetValid) return Error(result);  // not a result VerifySignedFile gives

  CheckOutcome o;
  o.signatureResult = result;
  if (record.resultFlags & kResultNoCertificateData) {
    o.report = OutcomeReport::PlainReport;
    return o;
  }
  if (record.resultFlags & kResultCertificateNotWritten) return Error(kOutcomeIoError);
  if (!(record.resultFlags & kResultOriginalWritten)) return Error(kOutcomeIoError);

  if (!(record.typeFlags & kTypeNotarized)) {
    const int rc = ReadSignerInfo(certificatePath, o.signer);
    if (rc == kSignerInfoRead) {
      o.report = OutcomeReport::SignerReport;
      return o;
    }
    return Error(rc == kSignerInfoMissing ? kVerifyMalformed : kOutcomeIoError);
  }

  platform::FilePtr file(platform::OpenStream(certificatePath, "rb"));
  if (!file) return Error(kOutcomeIoError);
  for (;;) {
    std::string text;
    if (ReadNextCertificate(file.get(), text) != kCertRead) break;
    const std::int64_t t = now ? now() : static_cast<std::int64_t>(std::time(nullptr));
    CheckedCertificate checked;
    NotaryCertificate& cert = checked.certificate;
    const int parsed = ParseCertificate(text, cert);
    if (parsed != 0 && parsed != 1 && parsed != 2) return Error(kOutcomeNotaryFailure);
    if (!SameKey(cert.subjectKey, record.modulus)) return Error(kOutcomeNotaryFailure);
    if (cert.subjectValidFrom != record.validFrom || cert.subjectValidTo != record.validTo) {
      return Error(kOutcomeNotaryFailure);
    }

    // Both ends count as inside: with a period of 100 to 200 and parsed == 0, t = 100 and t = 200
    // are valid, while 201 is expired and 99 not yet valid.
    if (parsed == 0 && cert.certValidFrom <= t && t <= cert.certValidTo) {
      checked.status = kCertStatusValid;
      ++o.validCount;
      if (isTrusted && isTrusted(cert.notaryKey, cert.notaryValidFrom, cert.notaryValidTo)) ++o.trustedNotaryCount;
    } else if (cert.certValidTo < t || cert.certValidFrom > t) {
      if (cert.certValidTo < t) {
        checked.status = kCertStatusExpired;
        ++o.expiredCount;
      }
      // Not an else: a period whose start lies after its end, say 200 to 100 at t = 150, is
      // counted in both, and this later status stands.
      if (cert.certValidFrom > t) {
        checked.status = kCertStatusNotYetValid;
        ++o.notYetValidCount;
      }
    } else {
      // The notary's signature checks but the notary key is outside its own
      // period while the certificate's period holds: counted nowhere, and
      // shown with the notary key's state (expired or not yet valid).
      checked.status = parsed;
    }
    // cert refers into checked, so the name must be copied before the move below.
    o.signerName = cert.issuedTo;
    o.certificates.push_back(std::move(checked));
  }
  // Certificates that got the notary key's state added to no count, so a file with no others ends
  // as a plain report.
  if (o.validCount + o.expiredCount + o.notYetValidCount == 0) {
    o.report = OutcomeReport::PlainReport;
    return o;
  }
  o.report = OutcomeReport::NotarizedReport;
  return o;
}

}  // namespace qlx
