/*
 * Drives the viewer logic without a window: each test builds certificates in memory, pairs them
 * with its own TrustedList and, where the clock matters, a fixed time, then reads texts, button
 * states, focus and trust state back through the getters. Cert makes keys from small seeds, so two
 * certificates with the same notary seed share an issuer key, period and ID. The trust tests
 * depend on that to recognise one issuer on several pages.
 */
#include "verifier/dialogs/certificate_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing/signature_id.h"
#include "verifier/res/pictures.h"

namespace qlx {
namespace {

// Gives a repeatable key: the product wraps modulo 2^32 and each word adds its index, so seed 7
// starts with 1401181199, 1401181200 and so on. The multiplier is odd, so different seeds always
// differ in word 0.
BigNum Key(std::uint32_t seed) {
  BigNum k{};
  for (int i = 0; i < kBigNumWords; ++i) k.w[i] = seed * 0x9E3779B9u + static_cast<std::uint32_t>(i);
  return k;
}

// A certificate of the notary `notarySeed` for the checked file's signature.
CheckedCertificate Cert(std::uint32_t notarySeed, int status = kCertStatusValid, std::uint32_t serial = 5001) {
  CheckedCertificate cc;
  NotaryCertificate& c = cc.certificate;
  c.formatVersion = 1;
  c.issuedBy = "Notary " + std::to_string(notarySeed);
  c.issuedTo = "Jane Q. Signer";
  // The viewer's statement replaces these three tags with the signed serial, the issue date and
  // subjectId.
  c.certificateText = "Serial <SERIALNUM> issued <ISSUEDATE>\r\nfor <SIGNATUREID>\r\n";
  // Seed 1000 is used for no notary here, which keeps subjectId different from notaryId; the
  // lookup check needs that difference.
  c.subjectKey = Key(1000);
  c.subjectValidFrom = 946684800;  // Jan 01, 2000
  c.subjectValidTo = 2082672000;   // Dec 31, 2035
  // The ID is made from the key and both dates, so those have to be set first.
  c.subjectId = SignatureIdOf(c.subjectKey, c.subjectValidFrom, c.subjectValidTo);
  c.notaryKey = Key(notarySeed);
  c.notaryValidFrom = 915148800;  // Jan 01, 1999
  c.notaryValidTo = 1924905600;   // Dec 31, 2030
  c.notaryId = SignatureIdOf(c.notaryKey, c.notaryValidFrom, c.notaryValidTo);
  c.serialNumber = serial;
  c.issueDate = 990057600;        // May 17, 2001
  c.certValidFrom = 978307200;    // Jan 01, 2001
  c.certValidTo = 1893456000;     // Jan 01, 2030
  // The status is set by hand and not worked out from the dates, so an "expired" certificate here
  // carries the same validity period as a valid one.
  cc.status = status;
  return cc;
}

std::int64_t FixedNow() { return 1000000000; }  // Sep 09, 2001 01:46:40

TEST(CertificateViewer, ShowsEveryFieldInItsFormat) {
  // The serial has its top bit set, the case where signed display and unsigned lookup part: the
  // text must read -2147483648 while Lookup returns 0x80000000.
  const std::vector<CheckedCertificate> certs{Cert(7, kCertStatusValid, 0x80000000u)};
  TrustedList list;
  CertificateViewerLogic v(certs, list, FixedNow);
  v.Open();
  const NotaryCertificate& c = certs[0].certificate;
  EXPECT_EQ(v.TextOf(kIdIssuedBy), "Notary 7");
  EXPECT_EQ(v.TextOf(kIdSerialNo), "-2147483648");
  EXPECT_EQ(v.TextOf(kIdOnDate), "May 17, 2001 00:00:00 GMT");
  EXPECT_EQ(v.TextOf(kIdCertValidity), "Jan 01, 2001 00:00:00 -- Jan 01, 2030 00:00:00 GMT");
  EXPECT_EQ(v.TextOf(kIdIssuerIdValidity),
            c.notaryId + "    Jan 01, 1999 00:00:00 -- Dec 31, 2030 00:00:00 GMT");
  EXPECT_EQ(v.TextOf(kIdStatement),
            "Serial -2147483648 issued May 17, 2001 00:00:00 GMT\r\nfor " + c.subjectId + "\r\n");
  EXPECT_EQ(v.TextOf(kIdCertificateNumber), "Notary Certificate #1");
  EXPECT_EQ(v.caption(), "Notary Certificate #1 for Signature: ID = " + c.subjectId);
  EXPECT_EQ(v.TextOf(kIdTrustLine), "Issuer is NOT in the Trusted List.");
  EXPECT_EQ(v.shown().notaryId, c.notaryId);

  // The clock: nothing before its first tick, then the present time, re-armed at 200 ms.
  EXPECT_EQ(v.TextOf(kIdPresentTime), "");
  EXPECT_EQ(kClockFirstTickMs, 1000);
  EXPECT_EQ(v.ClockTick(), 200);
  EXPECT_EQ(v.TextOf(kIdPresentTime), "Sep 09, 2001 01:46:40 GMT");

  // The lookup sends the issuer's ID, not the checked signature's.
  const IssuerLookup q = v.Lookup();
  EXPECT_EQ(q.id, c.notaryId);
  EXPECT_NE(q.id, c.subjectId);
  EXPECT_EQ(q.serialNumber, 0x80000000u);
}

TEST(CertificateViewer, TimeThatCannotBeShownGivesAnEmptyPart) {
  std::vector<CheckedCertificate> certs{Cert(7)};
  // One range loses its start and the other its end. The first drops its separator with the start
  // time; the second keeps a trailing " -- ", because the separator belongs to the start part.
  certs[0].certificate.certValidFrom = -5;
  certs[0].certificate.notaryValidTo = -1;
  TrustedList list;
  CertificateViewerLogic v(certs, list, FixedNow);
  v.Open();
  EXPECT_EQ(v.TextOf(kIdCertValidity), "Jan 01, 2030 00:00:00 GMT");
  EXPECT_EQ(v.TextOf(kIdIssuerIdValidity), certs[0].certificate.notaryId + "    Jan 01, 1999 00:00:00 -- ");
}

// Previous / Next, the focus and the default button on every page of one,
// two and three certificates, walking forward past the end and back.
TEST(CertificateViewer, PagingRulesForOneTwoAndThreeCertificates) {
  for (int count = 1; count <= 3; ++count) {
    std::vector<CheckedCertificate> certs;
    for (int i = 0; i < count; ++i) certs.push_back(Cert(10 + i));
    TrustedList list;
    CertificateViewerLogic v(certs, list, FixedNow);
    v.Open();
    EXPECT_EQ(v.current(), 0);
    // Open chooses by the number of certificates, PlaceFocus by the page; on page 0 both must
    // agree.
    const int openFocus = count < 2 ? kIdViewerExit : kIdNext;
    EXPECT_EQ(v.focusControl(), openFocus) << count;
    EXPECT_EQ(v.defaultButton(), openFocus) << count;

    auto check = [&](int page) {
      SCOPED_TRACE(::testing::Message() << count << " certificates, page " << page);
      EXPECT_EQ(v.current(), page);
      EXPECT_EQ(v.Enabled(kIdPrevious), page > 0);
      EXPECT_EQ(v.Enabled(kIdNext), page < count - 1);
      const int focus = page < count - 1 ? kIdNext : kIdViewerExit;
      EXPECT_EQ(v.focusControl(), focus);
      EXPECT_EQ(v.defaultButton(), focus);
      // Comparing a text as well as the index catches a page change that moves current() without
      // refilling the strings.
      EXPECT_EQ(v.TextOf(kIdIssuedBy), certs[page].certificate.issuedBy);
      EXPECT_EQ(v.TextOf(kIdCertificateNumber), "Notary Certificate #" + std::to_string(page + 1));
      EXPECT_TRUE(v.Enabled(kIdViewerExit));
      EXPECT_TRUE(v.Enabled(kIdLookup));
    };
    // With three certificates the checks see pages 0, 1 and 2, and the third Next has nowhere to
    // go.
    for (int page = 0; page < count; ++page) {
      check(page);
      v.Next();
    }
    check(count - 1);  // Next on the last page shows it again
    // Walks 2, 1, 0 for three certificates; the last Previous is called on page 0 and must stay
    // there.
    for (int page = count - 1; page >= 0; --page) {
      check(page);
      v.Previous();
    }
    check(0);
  }
}

TEST(CertificateViewer, TrustStateWithItsBitmapTextAndButtons) {
  // Expired and not-yet-valid each appear with a trusted and an untrusted issuer, to show that the
  // status outranks the list. Status 7 matches no case in UpdateTrust and ends as -1 although its
  // issuer is trusted. States and bitmaps are plain numbers, so renumbering a constant fails here.
  struct Case {
    int status;
    bool issuerTrusted;
    int trustState;
    int bitmap;
    const char* text;
    bool add;
    bool remove;
  } cases[] = {
      {kCertStatusValid, true, 0, 141, "Issuer is in the Trusted List.", false, true},
      {kCertStatusValid, false, 3, 142, "Issuer is NOT in the Trusted List.", true, false},
      {kCertStatusExpired, false, 1, 158, "This certificate has expired.", false, false},
      {kCertStatusExpired, true, 1, 158, "This certificate has expired.", false, false},
      {kCertStatusNotYetValid, false, 2, 159, "This certificate is not yet valid.", false, false},
      {kCertStatusNotYetValid, true, 2, 159, "This certificate is not yet valid.", false, false},
      {7, true, -1, 0, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << c.status << ", trusted " << c.issuerTrusted);
    const std::vector<CheckedCertificate> certs{Cert(21, c.status)};
    TrustedList list;
    CertificateViewerLogic v(certs, list, FixedNow);
    if (c.issuerTrusted) {
      TrustItem issuer;
      issuer.name = "another name";  // the name plays no part in the lookup
      issuer.modulus = certs[0].certificate.notaryKey;
      issuer.validFrom = certs[0].certificate.notaryValidFrom;
      issuer.validTo = certs[0].certificate.notaryValidTo;
      list.Add(issuer);
    }
    // The list is filled before Open because the trust state is computed when a page is shown; a
    // change made directly on the list later would not appear until the next Show, Add or Delete.
    v.Open();
    EXPECT_EQ(v.trustState(), c.trustState);
    EXPECT_EQ(v.trustBitmap(), c.bitmap);
    // Bitmap 0 means none, so there is no picture to look for.
    if (c.bitmap) {
      EXPECT_NE(FindPictureFile(c.bitmap), nullptr);
    }
    EXPECT_EQ(v.TextOf(kIdTrustLine), c.text);
    EXPECT_EQ(v.Enabled(kIdAddIssuer), c.add);
    EXPECT_EQ(v.Enabled(kIdDeleteIssuer), c.remove);

    // A disabled Add or Delete changes nothing.
    const std::size_t before = list.Count();
    // These calls bypass the button, so the guard inside the method has to stop them. An enabled
    // action is left out, since it would rightly change the list.
    if (!c.add) v.AddIssuer();
    if (!c.remove) v.DeleteIssuer();
    EXPECT_EQ(list.Count(), before);
    EXPECT_EQ(v.trustState(), c.trustState);
  }
}

TEST(CertificateViewer, AddAndDeleteTheIssuer) {
  // Certificates 0 and 2 come from the same notary.
  const std::vector<CheckedCertificate> certs{Cert(31), Cert(32), Cert(31, kCertStatusValid, 6002)};
  TrustedList list;
  CertificateViewerLogic v(certs, list, FixedNow);
  v.Open();
  ASSERT_EQ(v.trustState(), kIssuerNotTrusted);
  v.AddIssuer();
  EXPECT_EQ(v.trustState(), kIssuerTrusted);
  EXPECT_EQ(v.TextOf(kIdTrustLine), "Issuer is in the Trusted List.");
  EXPECT_FALSE(v.Enabled(kIdAddIssuer));
  EXPECT_TRUE(v.Enabled(kIdDeleteIssuer));
  // Add is now disabled and page 0 of 3 has a successor, so the focus belongs on Next.
  EXPECT_EQ(v.focusControl(), kIdNext);
  EXPECT_EQ(v.defaultButton(), kIdNext);
  // IssuerItem copies the key and period that notaryId was made from, so the new entry can be
  // found under that ID.
  const auto entry = list.FindById(certs[0].certificate.notaryId);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "Notary 31");
  EXPECT_EQ(list.Count(), 1u);

  v.Next();
  EXPECT_EQ(v.trustState(), kIssuerNotTrusted);  // another notary
  v.Next();
  EXPECT_EQ(v.trustState(), kIssuerTrusted);     // the same notary: one entry
  EXPECT_EQ(v.focusControl(), kIdViewerExit);    // last page
  // Deletes from page 2 the entry that was added on page 0, which leaves the list empty.
  v.DeleteIssuer();
  EXPECT_EQ(v.trustState(), kIssuerNotTrusted);
  EXPECT_TRUE(v.Enabled(kIdAddIssuer));
  EXPECT_FALSE(v.Enabled(kIdDeleteIssuer));
  EXPECT_EQ(v.focusControl(), kIdViewerExit);
  EXPECT_EQ(list.Count(), 0u);
  v.Previous();
  v.Previous();
  // Certificate 0 was trusted when last shown; the state is looked up again on return, not
  // remembered.
  EXPECT_EQ(v.trustState(), kIssuerNotTrusted);
}

TEST(CertificateViewer, NoCertificatesShowsNothing) {
  const std::vector<CheckedCertificate> none;
  TrustedList list;
  CertificateViewerLogic v(none, list, FixedNow);
  v.Open();
  // count() - 1 is -1 here, so neither call moves current_, and Show(0) takes its branch for an
  // empty vector.
  v.Next();
  v.Previous();
  // Must stop at the Enabled check; otherwise an item built from the blank working copy would be
  // passed to the list.
  v.AddIssuer();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(v.trustState(), kTrustStateOther);
  EXPECT_EQ(v.trustBitmap(), 0);
  for (int id : {kIdPrevious, kIdNext, kIdAddIssuer, kIdDeleteIssuer, kIdLookup}) EXPECT_FALSE(v.Enabled(id)) << id;
  EXPECT_TRUE(v.Enabled(kIdViewerExit));
  EXPECT_EQ(v.focusControl(), kIdViewerExit);
  EXPECT_EQ(v.TextOf(kIdIssuedBy), "");
  EXPECT_EQ(v.TextOf(kIdCertificateNumber), "");
}

}  // namespace
}  // namespace qlx
