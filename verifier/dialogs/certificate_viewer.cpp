/*
 * Prepares everything the viewer shows for one certificate at a time, as ready strings, flags and
 * a trust state that the getters hand out. Open, Next and Previous all lead to Show, which copies
 * the certificate, formats its texts, places the focus and then has UpdateTrust look the issuer up
 * in the Trusted List. The trust line and the Add and Delete buttons all follow from that one
 * trust state, so AddIssuer and DeleteIssuer recompute it after touching the list. The clock text
 * stands apart: ClockTick alone sets it.
 */
#include "verifier/dialogs/certificate_viewer.h"

#include <iterator>
#include <utility>

#include "platform/files.h"
#include "signing/certificate.h"
#include "verifier/report.h"

namespace qlx {

namespace {

constexpr const char* kGmt = "%b %d, %Y %H:%M:%S GMT";
// The separator is part of the start time's format, so a start time that formats to nothing takes
// its " -- " along and leaves just the end time.
constexpr const char* kFromPart = "%b %d, %Y %H:%M:%S -- ";
constexpr const char* kIssuerFromPart = "    %b %d, %Y %H:%M:%S -- ";

}  // namespace

const TrustStateLook& LookOfTrustState(int trustState) {
  for (const TrustStateLook& look : kTrustStateLooks) {
    if (look.trustState == trustState) return look;
  }
  // Unknown states get the last row, so the kTrustStateOther row must stay at the end of the
  // table.
  return kTrustStateLooks[std::size(kTrustStateLooks) - 1];
}

CertificateViewerLogic::CertificateViewerLogic(const std::vector<CheckedCertificate>& certificates,
                                               TrustedList& list, Clock now)
    : certificates_(certificates), list_(list), now_(std::move(now)) {
  // Calling an empty std::function throws, so ClockTick relies on this default.
  if (!now_) now_ = [] { return platform::CurrentTime(); };
}

void CertificateViewerLogic::Open() {
  current_ = 0;
  Show(0);
  const int target = count() < 2 ? kIdViewerExit : kIdNext;
  focus_ = target;
  defaultButton_ = target;
}

void CertificateViewerLogic::Show(int n) {
  // With certificates present, a bad n leaves the current page as it was.
  if (n < 0 || n >= count()) {
    if (count() == 0) {
      // Opened without certificates: nothing to show or change.
      trustState_ = kTrustStateOther;
      previousEnabled_ = nextEnabled_ = false;
      focus_ = defaultButton_ = kIdViewerExit;
    }
    return;
  }
  current_ = n;
  const CheckedCertificate& checked = certificates_[n];
  shown_ = checked.certificate;
  shownStatus_ = checked.status;
  const NotaryCertificate& c = shown_;
  issuedBy_ = c.issuedBy;
  // The unsigned serial is shown as signed: 0x80000000 reads -2147483648. Lookup still sends the
  // unsigned value.
  serialNo_ = std::to_string(static_cast<std::int32_t>(c.serialNumber));
  // As the statement's "<ISSUEDATE>" shows it (an unsigned date).
  onDate_ = FormatCertificateTime(c.issueDate);
  certValidity_ = FormatUtcTime(c.certValidFrom, kFromPart) + FormatUtcTime(c.certValidTo, kGmt);
  issuerIdValidity_ = c.notaryId + FormatUtcTime(c.notaryValidFrom, kIssuerFromPart) +
                      FormatUtcTime(c.notaryValidTo, kGmt);
  statement_ = FormatCertificateText(c);
  certificateNumber_ = "Notary Certificate #" + std::to_string(n + 1);
  caption_ = certificateNumber_ + " for Signature: ID = " + c.subjectId;
  previousEnabled_ = n > 0;
  nextEnabled_ = n < count() - 1;
  PlaceFocus();
  // Must follow the assignments to shown_ and shownStatus_, which UpdateTrust reads.
  UpdateTrust();
}

void CertificateViewerLogic::PlaceFocus() {
  const int target = current_ < count() - 1 ? kIdNext : kIdViewerExit;
  focus_ = target;
  defaultButton_ = target;
}

void CertificateViewerLogic::UpdateTrust() {
  // The result counts just for a valid certificate; an expired one reads as expired even when its
  // issuer is trusted.
  const bool found = list_.Find(IssuerItem()).has_value();
  switch (shownStatus_) {
    case kCertStatusValid: trustState_ = found ? kIssuerTrusted : kIssuerNotTrusted; break;
    case kCertStatusExpired: trustState_ = kCertificateExpired; break;
    case kCertStatusNotYetValid: trustState_ = kCertificateNotYetValid; break;
    default: trustState_ = kTrustStateOther; break;
  }
}

void CertificateViewerLogic::Next() {
  if (current_ < count() - 1) ++current_;
  // On the last page this shows the same page again, which also refreshes its trust state.
  Show(current_);
}

void CertificateViewerLogic::Previous() {
  if (current_ > 0) --current_;
  Show(current_);
}

TrustItem CertificateViewerLogic::IssuerItem() const {
  TrustItem item;
  item.name = shown_.issuedBy;
  item.modulus = shown_.notaryKey;
  item.validFrom = shown_.notaryValidFrom;
  item.validTo = shown_.notaryValidTo;
  return item;
}

void CertificateViewerLogic::AddIssuer() {
  if (!Enabled(kIdAddIssuer)) return;
  list_.Add(IssuerItem());
  UpdateTrust();
  // Add has just disabled its own button, so the focus goes back to Next or Exit.
  PlaceFocus();
}

void CertificateViewerLogic::DeleteIssuer() {
  if (!Enabled(kIdDeleteIssuer)) return;
  list_.Remove(IssuerItem());
  UpdateTrust();
  PlaceFocus();
}

int CertificateViewerLogic::ClockTick() {
  // The system's clock is 64-bit; the certificate format's is not.
  presentTime_ = FormatCertificateTime(now_());
  return kClockTickMs;
}

IssuerLookup CertificateViewerLogic::Lookup() const { return {shown_.notaryId, shown_.serialNumber}; }

std::string CertificateViewerLogic::TextOf(int controlId) const {
  if (count() == 0 && controlId != kIdPresentTime) return {};
  switch (controlId) {
    case kIdIssuedBy: return issuedBy_;
    case kIdSerialNo: return serialNo_;
    case kIdOnDate: return onDate_;
    case kIdCertValidity: return certValidity_;
    case kIdIssuerIdValidity: return issuerIdValidity_;
    case kIdStatement: return statement_;
    case kIdTrustLine: return LookOfTrustState(trustState_).text;
    case kIdCertificateNumber: return certificateNumber_;
    case kIdPresentTime: return presentTime_;
    default: return {};
  }
}

bool CertificateViewerLogic::Enabled(int buttonId) const {
  switch (buttonId) {
    case kIdPrevious: return previousEnabled_;
    case kIdNext: return nextEnabled_;
    case kIdAddIssuer: return count() > 0 && LookOfTrustState(trustState_).addEnabled;
    case kIdDeleteIssuer: return count() > 0 && LookOfTrustState(trustState_).deleteEnabled;
    case kIdLookup: return count() > 0;
    case kIdViewerExit:
    case kIdViewerHelp: return true;
    default: return false;
  }
}

}  // namespace qlx
