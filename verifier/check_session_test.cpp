// The check driver over real signed files made by the test signer: every
// outcome the classification can reach, the rebuild after a Trusted List
// change, and the close after an aborted check.
#include "verifier/check_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "crypto/digest.h"
#include "platform/files.h"
#include "platform/temp_files.h"
#include "signing/signature_id.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/report_text.h"

namespace qlx {
namespace {

using testing::CertificateParts;
using testing::MakeCertificate;
using testing::MakeSignedFile;
using testing::SignedFileParts;
using testing::TestKey;

// No test sets the session's clock, so validity is judged by the system's time. The expected
// results hold while that time lies after kY2000 and before 2082672000, the usual end of a current
// period, which is one day (86400 seconds) before kFuture.
constexpr std::int32_t kPast = 788918400;      // 1995-01-01
constexpr std::int32_t kY2000 = 946684800;     // 2000-01-01
constexpr std::int32_t kFuture = 2082758400;   // 2036-01-01

// A session in a fresh folder of its own, whose trust test asks the set `trusted` instead of a
// real Trusted List. The lambda captures `this`, so a Session must stay where it was built and not
// be copied or moved.
struct Session : CheckSession {
  std::set<std::string> trusted;  // signature IDs
  std::filesystem::path dir;
  explicit Session(const std::string& hint) : dir(testing::FreshDir(hint)) {
    builder.isTrusted = [this](const BigNum& key, std::int32_t from, std::int32_t to) {
      return trusted.count(SignatureIdOf(key, from, to)) > 0;
    };
    // The slash is needed because the fallback names are appended to the folder as plain text.
    ReserveTemporaryFiles(dir.string() + "/");
  }
  ~Session() { DeleteTemporaryFiles(); }

  // Writes the signed file into the session's folder and checks it. ASSERT_TRUE leaves only this
  // helper when it fails; the calling test goes on to its own expectations.
  void Check(const SignedFileParts& parts, const std::string& name = "file.txt") {
    currentFile = (dir / name).string();
    testing::WriteFileBytes(currentFile, MakeSignedFile(parts).bytes);
    ASSERT_TRUE(StartCheck());
  }
};

// Joins the certificates in the order given, which is the order the tests later find in
// `certificates`. Each gets the test signer's key as its subject, overwriting what the caller set,
// so a certificate for a different key has to be appended by hand.
SignedFileParts Notarized(std::vector<CertificateParts> certs) {
  SignedFileParts parts;
  parts.certLetter = 'C';
  for (auto& c : certs) {
    c.subjectKey = TestKey::Fixed(0).n;
    parts.certData += MakeCertificate(c);
  }
  return parts;
}

TEST(CheckSession, PlainReportForEachValidityWithoutCertificateData) {
  struct Case {
    std::int32_t from, to;
    int result;
    ReportKind kind;
  };
  // The results 0, 1 and 2 stand for valid, expired and not yet valid. Without certificates even a
  // valid signature earns only Attention, since nobody vouches for the key.
  for (const Case c : {Case{kY2000, 2082672000, 0, ReportKind::Attention}, Case{kPast, kY2000, 1, ReportKind::Warning},
                       Case{kFuture, kFuture + 1000, 2, ReportKind::Warning}}) {
    Session s("plain");
    SignedFileParts parts;
    parts.validFrom = c.from;
    parts.validTo = c.to;
    s.Check(parts);
    EXPECT_EQ(s.lastResult, c.result);
    EXPECT_EQ(s.lastOutcome.report, OutcomeReport::PlainReport);
    EXPECT_EQ(s.lastOutcome.signatureResult, c.result);
    EXPECT_EQ(s.builder.report.kind, c.kind);
    // The guard in StartCheck is gone once it returns, so the next round of the loop is not
    // refused.
    EXPECT_FALSE(CheckSession::CheckInProgress());
  }
}

TEST(CheckSession, AFileAtA300CharacterPathIsCheckedAndJudgedByItsName) {
  Session s("longpath");
  // Levels of 60 characters: no single name is longer than the system allows.
  std::filesystem::path folder = s.dir;
  while (folder.string().size() + 61 < 300 - 10) folder /= std::string(60, 'd');
  std::string name = "a.zip";
  // Pads the name so that the path has exactly 300 characters. Each level adds 61 with its slash:
  // a folder of 50 grows to 111, 172 and 233, then stops because 294 is not below 290. That leaves
  // 300 - 233 - 1 - 5 = 61 letters n. The loop ends at 289 at most, so the unsigned subtraction
  // still leaves 5.
  name.insert(0, 300 - folder.string().size() - 1 - name.size(), 'n');
  std::filesystem::create_directories(folder);
  s.currentFile = (folder / name).string();
  ASSERT_EQ(s.currentFile.size(), 300u);
  testing::WriteFileBytes(s.currentFile, MakeSignedFile(SignedFileParts{}).bytes);
  ASSERT_TRUE(s.StartCheck());
  EXPECT_EQ(s.lastResult, 0);
  EXPECT_EQ(s.builder.fileKind, 2);
  EXPECT_TRUE(s.builder.report.flags.canUnzip);
  EXPECT_TRUE(s.builder.report.flags.canOpenOrRun);
}

TEST(CheckSession, EmptyCertificateSectionIsAPlainReport) {
  Session s("emptycert");
  SignedFileParts parts;
  // The letter announces certificates but certData stays empty, so there is nothing to count and
  // the outcome is the same as without a section.
  parts.certLetter = 'C';
  s.Check(parts);
  EXPECT_EQ(s.lastResult, 0);
  EXPECT_EQ(s.lastOutcome.report, OutcomeReport::PlainReport);
}

TEST(CheckSession, SignerInformation) {
  Session s("signer");
  SignedFileParts parts;
  parts.certLetter = 'U';
  parts.certData = testing::MakeSignerInfoBlock("Jane Q. Signer", "Example Works\r\nSpringfield");
  s.Check(parts);
  ASSERT_EQ(s.lastOutcome.report, OutcomeReport::SignerReport);
  EXPECT_EQ(s.lastOutcome.signer.name, "Jane Q. Signer");
  EXPECT_EQ(s.builder.currentEntry.name, "Jane Q. Signer");
  EXPECT_EQ(s.builder.report.kind, ReportKind::Attention);
}

TEST(CheckSession, CertificateDataThatIsNoSignerBlockIsUnsigned) {
  Session s("nosigner");
  SignedFileParts parts;
  parts.certLetter = 'U';
  parts.certData = "no block in here\r\n";
  s.Check(parts);
  EXPECT_EQ(s.lastOutcome.report, OutcomeReport::ErrorReport);
  // The signature itself is not what fails here: the code comes from classifying certificate data
  // in which no signer block is found.
  EXPECT_EQ(s.lastOutcome.errorCode, -100);
}

TEST(CheckSession, CertificateOfAnotherKeyOrPeriodFailsAndEmptiesTheList) {
  // Variant 0 certifies a different key; variant 1 has the right key but a period that ends one
  // second early. Both must match the signature, and one bad certificate voids the good one before
  // it.
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant);
    Session s("otherkey");
    SignedFileParts parts = Notarized({CertificateParts{}});  // a good first certificate
    CertificateParts wrong;
    wrong.serialNumber = 5002;
    wrong.subjectKey = variant == 0 ? TestKey::Fixed(2).n : TestKey::Fixed(0).n;
    if (variant == 1) wrong.subjectValidTo -= 1;
    // Appended after Notarized has run, since that would replace the wrong subject key with the
    // right one.
    parts.certData += MakeCertificate(wrong);
    s.Check(parts);
    EXPECT_EQ(s.lastOutcome.report, OutcomeReport::ErrorReport);
    EXPECT_EQ(s.lastOutcome.errorCode, 501);
    EXPECT_TRUE(s.certificates.empty());
    EXPECT_EQ(s.builder.report.kind, ReportKind::Warning);
  }
}

TEST(CheckSession, NotarizedCountsTrustAndRebuildWithoutTheSignedFile) {
  Session s("notarized");
  CertificateParts a, b;
  b.notary = &TestKey::Fixed(2);
  b.issuedTo = "J. Signer (second)";
  b.serialNumber = 5002;
  s.Check(Notarized({a, b}));
  ASSERT_EQ(s.lastOutcome.report, OutcomeReport::NotarizedReport);
  EXPECT_EQ(s.lastOutcome.validCount, 2);
  EXPECT_EQ(s.lastOutcome.trustedNotaryCount, 0);
  // With several certificates the name in the report is that of the last one, here b.
  EXPECT_EQ(s.lastOutcome.signerName, "J. Signer (second)");
  ASSERT_EQ(s.certificates.size(), 2u);
  EXPECT_EQ(s.certificates[1].certificate.serialNumber, 5002u);
  EXPECT_EQ(s.builder.report.kind, ReportKind::Attention);

  // Trusting the second notary raises the count on a rebuild, which reads
  // only the temporary certificate data: the signed file may be gone.
  const auto& cert = s.certificates[1].certificate;
  // Trust is asked for the notary's key and period, not the signer's. The ID is taken before the
  // rebuild because `cert` refers into s.certificates, which RebuildReport clears.
  s.trusted.insert(SignatureIdOf(cert.notaryKey, cert.notaryValidFrom, cert.notaryValidTo));
  std::filesystem::remove(s.currentFile);
  s.RebuildReport();
  EXPECT_EQ(s.lastOutcome.trustedNotaryCount, 1);
  EXPECT_EQ(s.builder.report.kind, ReportKind::Trusted);
  EXPECT_NE(s.builder.report.body.find("that is notarized by one TRUSTED digital notary.\r\n"), std::string::npos);
}

TEST(CheckSession, CertificatePeriodsDecideTheStatus) {
  struct Case {
    std::int32_t from, to, notaryFrom, notaryTo;
    int status, valid, expired, notYet;
  };
  // The first pair is the certificate's own period and the second the notary key's, which is
  // current in each row, so only the first pair decides the status and the counts.
  const Case cases[] = {
      {kY2000, 2082672000, kY2000, 2082672000, kCertStatusValid, 1, 0, 0},
      {kPast, kY2000, kY2000, 2082672000, kCertStatusExpired, 0, 1, 0},
      {kFuture, kFuture + 10, kY2000, 2082672000, kCertStatusNotYetValid, 0, 0, 1},
      // A period that starts after it ends is counted twice and ends as not yet valid.
      {kFuture, kPast, kY2000, 2082672000, kCertStatusNotYetValid, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Session s("periods");
    CertificateParts p;
    p.certValidFrom = c.from;
    p.certValidTo = c.to;
    p.notaryValidFrom = c.notaryFrom;
    p.notaryValidTo = c.notaryTo;
    s.Check(Notarized({p}));
    ASSERT_EQ(s.certificates.size(), 1u);
    EXPECT_EQ(s.certificates[0].status, c.status);
    EXPECT_EQ(s.lastOutcome.validCount, c.valid);
    EXPECT_EQ(s.lastOutcome.expiredCount, c.expired);
    EXPECT_EQ(s.lastOutcome.notYetValidCount, c.notYet);
  }
}

// The notary's key ran out in 2000 while the certificate's own period is current. The certificate
// is listed as expired but raises no count, and with nothing counted the report is the plain one.
TEST(CheckSession, ExpiredNotaryKeyWithCurrentCertificateIsCountedNowhere) {
  Session s("notarykey");
  CertificateParts p;
  p.notaryValidFrom = kPast;
  p.notaryValidTo = kY2000;
  s.Check(Notarized({p}));
  EXPECT_EQ(s.lastOutcome.report, OutcomeReport::PlainReport);
  ASSERT_EQ(s.certificates.size(), 1u);
  EXPECT_EQ(s.certificates[0].status, kCertStatusExpired);
}

TEST(CheckSession, OriginalNotWrittenIsAnIoError) {
  Session s("noorig");
  // The folder does not exist, so the original cannot be written. The signature still verifies,
  // which is why lastResult stays 0 while the classified outcome carries the error.
  s.originalTemp = (s.dir / "no-such-folder" / "ori").string();
  SignedFileParts parts;  // with certificate data: a letter N would end as a plain report first
  parts.certLetter = 'U';
  parts.certData = testing::MakeSignerInfoBlock("Jane", "text");
  s.Check(parts);
  EXPECT_EQ(s.lastResult, 0);
  EXPECT_EQ(s.lastOutcome.report, OutcomeReport::ErrorReport);
  EXPECT_EQ(s.lastOutcome.errorCode, -1);
  // DeleteTemporaryFiles skips an empty path, so the destructor does not try to remove a file in
  // the missing folder.
  s.originalTemp.clear();
}

TEST(ReportText, TheSignatureIdIsTheOneThatTheShownReportPrints) {
  Session s("shownid");
  SignedFileParts parts;
  s.Check(parts);
  const std::string id = SignatureIdOf(TestKey::Fixed(0).n, parts.validFrom, parts.validTo);
  EXPECT_EQ(ShownSignatureId(s), id);
  EXPECT_NE(ReportText(s).find("Signature ID:\t" + id + "\n"), std::string::npos) << ReportText(s);
  // A changed original: the error report names no ID, though the record has one.
  std::string bytes = MakeSignedFile(parts).bytes;
  // One changed letter of the same length keeps the file's layout intact, so that only the
  // comparison with the signed digest can fail.
  bytes[bytes.find("Hello")] = 'J';
  testing::WriteFileBytes(s.currentFile, bytes);
  ASSERT_TRUE(s.StartCheck());
  ASSERT_EQ(s.lastOutcome.report, OutcomeReport::ErrorReport);
  EXPECT_EQ(RecordSignatureId(s.record), id);
  EXPECT_EQ(ShownSignatureId(s), "");
  // The opening report after it neither.
  s.ClearReport();
  // ClearReport leaves the record alone, so the ID is still in it; what is shown must follow the
  // report and not the record.
  s.builder.ShowOpeningReport(s.dir.string() + "/");
  EXPECT_EQ(ShownSignatureId(s), "");
}

// CR LF counts as one line end, and a lone CR or LF as one each: "\r\r\n\n\r" is CR, CR LF, LF, CR
// and gives four. A body without a final line end gets one, and a body that has one gets no
// second.
TEST(ReportText, EachLineEndOfTheBodyIsOneLf) {
  const struct {
    const char* body;
    const char* text;
  } kCases[] = {
      {"a\r\nb", "a\nb\n"},      {"a\rb", "a\nb\n"},     {"a\nb", "a\nb\n"},
      {"a\r", "a\n"},            {"a\r\n", "a\n"},       {"\r", "\n"},
      {"\r\r\n\n\r", "\n\n\n\n"}, {"ab\r\ncd\re", "ab\ncd\ne\n"},
  };
  for (const auto& c : kCases) {
    CheckSession s;
    s.builder.report.kind = ReportKind::Plain;
    s.builder.report.body = c.body;
    EXPECT_EQ(ReportText(s), c.text) << c.body;
  }
}

// Blanks and line ends are cut only from the end of the whole caption. In "a \r\nb \r\n \r\n" the
// blank after a stays because b follows, while everything after b goes. Leading blanks and empty
// lines in between are kept.
TEST(ReportText, AStepIsItsCaptionWithEachLineEndIndentedAndNoTrailingBlanks) {
  const struct {
    const char* caption;
    const char* step;
  } kCases[] = {
      {"a\r\nb", "  - a\n    b"},
      {"a\rb", "  - a\n    b"},
      {"a\nb", "  - a\n    b"},
      {"a\r\r\nb\n\rc", "  - a\n    \n    b\n    \n    c"},
      {"a \r\nb \r\n \r\n", "  - a \n    b"},
      {"\r\nb", "  - \n    b"},
      {" a\r \n", "  -  a"},
      {"\r\n \r", "  - "},
      {"", "  - "},
  };
  for (const auto& c : kCases) {
    CheckSession s;
    ReportState& r = s.builder.report;
    r.kind = ReportKind::Plain;
    r.body = "x";
    // The button is shown and its command's flag is set as well, as for a step the user can really
    // take. No check runs; the report is filled in by hand.
    r.buttons[CheckFileButton].shown = true;
    r.buttons[CheckFileButton].caption = c.caption;
    r.flags.canCheck = true;
    EXPECT_EQ(ReportText(s), std::string("x\n\nNext steps in the verifier:\n") + c.step + " [Check Signature]\n")
        << c.caption;
  }
}

// The progress hook is a plain function without a context argument, so the session reaches it
// through this pointer, which must be set before the hook is installed.
Session* abortingSession = nullptr;
void AbortOnFirstBlock(std::int64_t, std::int64_t) {
  SetAbortFlag();
  abortingSession->closeAfterAbort = true;  // what a confirmed close does
}

TEST(CheckSession, ConfirmedCloseDuringACheckClosesOnceAfterTheAbortedReport) {
  Session s("abort");
  abortingSession = &s;
  int closes = 0;
  CheckUi ui;
  ui.postClose = [&] { ++closes; };
  SignedFileParts parts;
  parts.original = std::string(100000, 'x');
  s.currentFile = (s.dir / "big.txt").string();
  testing::WriteFileBytes(s.currentFile, MakeSignedFile(parts).bytes);
  SetProgressHook(AbortOnFirstBlock);
  // The hook runs inside this call. RebuildReport copies closeAfterAbort before ClearReport resets
  // it, and calls postClose only after the report is shown and the code is 600.
  ASSERT_TRUE(s.StartCheck(ui));
  // The hook outlives the test unless it is removed; a later check would then be aborted and write
  // through a pointer to a destroyed session.
  SetProgressHook(nullptr);
  EXPECT_EQ(s.lastResult, 600);
  EXPECT_EQ(s.builder.report.kind, ReportKind::Plain);
  EXPECT_EQ(s.builder.report.body.rfind("Operation aborted while checking file:\r\n", 0), 0u);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(s.closeAfterAbort);
  // lastResult is still 600, but the close request was used up by the first report, so a second
  // rebuild does not close again.
  s.RebuildReport(ui);
  EXPECT_EQ(closes, 1);
}

TEST(CheckSession, TemporaryFilesFallBackToFixedNames) {
  CheckSession s;
  // Nothing can be created in a missing folder, so both paths become the fixed names. They are
  // only names at this point; no file is made for them.
  s.ReserveTemporaryFiles("/nonexistent-folder/");
  EXPECT_EQ(s.originalTemp, "/nonexistent-folder/origfile.tmp");
  EXPECT_EQ(s.certificateTemp, "/nonexistent-folder/certfile.tmp");
  const auto dir = testing::FreshDir("temps").string() + "/";
  s.ReserveTemporaryFiles(dir);
  EXPECT_EQ(s.originalTemp.rfind(dir + "ori", 0), 0u);
  EXPECT_EQ(s.certificateTemp.rfind(dir + "cer", 0), 0u);
  // The fixed names begin with "ori" and "cer" too, so it is the file already being there that
  // shows a name was really reserved.
  EXPECT_TRUE(platform::FileExists(s.originalTemp));
  s.DeleteTemporaryFiles();
  EXPECT_FALSE(platform::FileExists(s.originalTemp));
  EXPECT_FALSE(platform::FileExists(s.certificateTemp));
}

}  // namespace
}  // namespace qlx
