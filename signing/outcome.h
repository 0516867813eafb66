// The outcome of a check: which report the verifier shows for a
// VerifySignedFile result, with the signer information or the notary
// certificates read from the extracted certificate data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/bignum.h"
#include "signing/certificate.h"
#include "signing/signed_file.h"
#include "signing/signer_info.h"

namespace qlx {

enum class OutcomeReport { ErrorReport, PlainReport, SignerReport, NotarizedReport };

// ErrorReport codes besides the VerifySignedFile results it passes on
// (kVerifyMismatch, kVerifyAborted, kVerifyNeedsNewer, kVerifyMalformed).
constexpr int kOutcomeNotaryFailure = 501;  // a notary certificate does not check
constexpr int kOutcomeIoError = -1;         // any input/output failure

// Certificate status in a check: valid now, expired, not yet valid.
constexpr int kCertStatusValid = 0;
constexpr int kCertStatusExpired = 1;
constexpr int kCertStatusNotYetValid = 2;

struct CheckedCertificate {
  NotaryCertificate certificate;
  int status = kCertStatusValid;
};

struct CheckOutcome {
  OutcomeReport report = OutcomeReport::ErrorReport;
  int errorCode = 0;        // ErrorReport: kVerifyMismatch, kOutcomeNotaryFailure, kVerifyAborted,
                            // kVerifyNeedsNewer, kVerifyMalformed or kOutcomeIoError
  int signatureResult = 0;  // other reports: 0 valid, 1 expired, 2 not yet valid
  SignerInfo signer;        // SignerReport
  std::string signerName;   // NotarizedReport: issuedTo of the last certificate read
  int validCount = 0;
  int expiredCount = 0;
  int notYetValidCount = 0;
  int trustedNotaryCount = 0;
  std::vector<CheckedCertificate> certificates;  // in the order read; empty after a failure
};

// The Trusted List's test: is this key with this period listed?
using TrustTest = std::function<bool(const BigNum& key, std::int32_t from, std::int32_t to)>;

// Classifies `result` (the last VerifySignedFile result) with its `record`
// and the certificate data in `certificatePath`. Reads only that file, never
// the signed file. `now` gives the current time in seconds since 1970.
CheckOutcome ClassifyOutcome(int result, const std::string& certificatePath,
                             const SignatureRecord& record, const TrustTest& isTrusted,
                             const std::function<std::int64_t()>& now = {});

// The same with the certificate data itself (VerifyOptions'
// certificateMemory) in place of its file.
CheckOutcome ClassifyOutcomeOfData(int result, std::string_view certificateData, const SignatureRecord& record,
                                   const TrustTest& isTrusted, const std::function<std::int64_t()>& now = {});

}  // namespace qlx
