/*
 * Checks the wording, buttons and flags of the reports a ReportBuilder composes from a signature
 * record, a result code and a trust answer. A case builds a record with Record(), sets `fileKind`
 * or `listed` on a Builder, calls one of its Show or Add methods, then reads `report` back. The
 * trust answer comes from the `isTrusted` callback, so no Trusted List is needed. Texts are
 * compared exactly, down to the CR LF line ends, so a change to a caption or body has to be made
 * here too.
 */
#include "verifier/report.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

namespace qlx {
namespace {

// A signature with fixed fields, signed inside its validity period. The result flag set here is
// what makes the reports offer Recover; cases that clear it expect no such button.
SignatureRecord Record() {
  SignatureRecord r;
  // The product wraps modulo 2^32, which is well defined for unsigned words. The multiplier is
  // odd, so the words all differ and none is zero.
  for (int i = 0; i < kBigNumWords; ++i) r.modulus.w[i] = 0x9E3779B9u * (i + 1);
  r.modulus.w[31] |= 0x80000000u;
  r.validFrom = 946684800;   // Jan 01, 2000
  r.validTo = 2082672000;    // Dec 31, 2035
  r.signedOn = 990057600;    // May 17, 2001
  r.serialNumber = 1001;
  r.resultFlags = kResultOriginalWritten;
  return r;
}

// The result is a set, so comparing it with an expected set ignores drawing order and fails on an
// extra button as well as on a missing one.
std::set<ButtonId> Active(const ReportState& s) {
  std::set<ButtonId> out;
  for (int i = 0; i < kButtonCount; ++i) {
    if (ButtonActive(s, static_cast<ButtonId>(i))) out.insert(static_cast<ButtonId>(i));
  }
  return out;
}

// A builder whose trust answer is the switch `listed`, whatever key and dates it is asked about.
struct Builder : ReportBuilder {
  bool listed = false;
  Builder() {
    // The callback holds `this` and reads `listed` when it is called, so a test may flip the
    // switch after construction. A copied Builder would still ask the one it was copied from; keep
    // each in place.
    isTrusted = [this](const BigNum&, std::int32_t, std::int32_t) { return listed; };
  }
};

TEST(FormatUtcTime, EnglishUtcWhateverTheLocale) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // may be absent; the text must not depend on it
  EXPECT_EQ(FormatUtcTime(990057600, "%b %d, %Y %H:%M:%S GMT"), "May 17, 2001 00:00:00 GMT");
  EXPECT_EQ(FormatUtcTime(0, "%b %d, %Y %H:%M:%S"), "Jan 01, 1970 00:00:00");
  // 951782400 is midnight on Feb 29, 2000, and 86399 seconds later is the last second of that leap
  // day.
  EXPECT_EQ(FormatUtcTime(951782400 + 86399, "%b %d %Y %H:%M:%S"), "Feb 29 2000 23:59:59");
  EXPECT_EQ(FormatUtcTime(2147483647, "%b %d, %Y %H:%M:%S"), "Jan 19, 2038 03:14:07");
  EXPECT_EQ(FormatUtcTime(-1, "%b"), "");
  // The longest text returned is 127 characters. One more gives an empty string, not a shortened
  // one.
  EXPECT_EQ(FormatUtcTime(0, std::string(128, 'x').c_str()), "");
  EXPECT_EQ(FormatUtcTime(0, std::string(127, 'x').c_str()), std::string(127, 'x'));
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, "C");
}

TEST(SignatureDetails, SerialAsSignedAndTimes) {
  SignatureRecord r = Record();
  // The largest 32-bit value prints as -1, because the serial number is shown as a signed number.
  r.serialNumber = 4294967295u;
  const std::string d = SignatureDetails(r);
  EXPECT_NE(d.find("Valid Period:\tFrom:\tJan 01, 2000 00:00:00 GMT\r\n\t\tTo:\tDec 31, 2035 00:00:00 GMT\r\n"
                   "Signed on: May 17, 2001 00:00:00 GMT  with Serial Number: -1"),
            std::string::npos)
      << d;
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test; the error and notarized cases use it too.
  EXPECT_EQ(d.rfind("Signature ID:\t", 0), 0u);
  // The label with its tab takes 14 characters and the ID 32, so the line end must stand at offset
  // 46.
  EXPECT_EQ(d.substr(14 + 32, 2), "\r\n");
  r.signedOn = 0x80000000u;  // negative as a signed time: empty text
  // With no time to show, the "Signed on:" label goes as well, and the serial number directly
  // follows the validity lines.
  EXPECT_NE(SignatureDetails(r).find("GMT\r\nwith Serial Number: "), std::string::npos);
}

TEST(Report, OpeningAndChecking) {
  Builder b;
  b.ShowOpeningReport("/home/u/QLXtest/autochk/");
  EXPECT_EQ(b.report.kind, ReportKind::Plain);
  EXPECT_EQ(b.report.body, "\r\n\r\n");
  EXPECT_EQ(Active(b.report), std::set<ButtonId>{CheckFileButton});
  EXPECT_TRUE(b.report.flags.canList);
  EXPECT_EQ(b.webPageHint,
            "To check a Web Page or an Image in a browser, save it \r\ninto folder: \"/home/u/QLXtest/autochk/\"");

  // The builder still holds the opening report here, so the exact button set also proves that
  // Check has given way to Abort.
  b.ShowCheckingReport("/x/a.txt");
  EXPECT_EQ(b.report.body, "Checking data integrity for file:\r\n\"/x/a.txt\"\r\nPlease wait...");
  EXPECT_EQ(Active(b.report), std::set<ButtonId>{AbortButton});
  EXPECT_FALSE(b.report.flags.canList);
  EXPECT_FALSE(b.report.flags.canCheck);
}

TEST(Report, ClearKeepsWarningColourOnly) {
  Builder b;
  b.fileKind = 0;
  b.ShowErrorReport("/x/a", 500, Record());
  // Without the colour set beforehand, finding it after the clear would prove nothing, hence
  // ASSERT.
  ASSERT_TRUE(b.report.flags.warningColour);
  b.ClearReport();
  EXPECT_TRUE(b.report.flags.warningColour);
  EXPECT_TRUE(Active(b.report).empty());
  EXPECT_EQ(b.report.kind, ReportKind::None);
  for (const auto& button : b.report.buttons) EXPECT_TRUE(button.caption.empty());
}

struct ErrorCase {
  int code;
  int fileKind;
  ReportKind kind;
  const char* bodyStart;
  std::set<ButtonId> buttons;
  // Checked only when true; a false entry asserts nothing about the colour.
  bool red;
};

TEST(Report, ErrorReports) {
  // What remains on offer when the file was read but its signature gives no assurance. Recover is
  // among them because Record() carries the flag for it.
  const std::set<ButtonId> despite{OpenOrRunButton, RecoverButton, CheckFileButton};
  const ErrorCase cases[] = {
      {500, 0, ReportKind::Warning, "Signature verification has failed for file:\r\n\"/d/f.txt\"\r\nThe file data",
       despite, true},
      {501, 0, ReportKind::Warning, "Notary certificate verification has failed for file:\r\n\"/d/f.txt\"\r\n",
       despite, true},
      {600, 0, ReportKind::Plain, "Operation aborted while checking file:\r\n\"/d/f.txt\"\r\n", {CheckFileButton},
       false},
      {-200, 0, ReportKind::Warning, "File: \"/d/f.txt\"\r\nrequires at least version 1.2 of the program\r\n",
       {CheckFileButton}, false},
      {-100, 0, ReportKind::Warning, "File: \"/d/f.txt\"\r\nis not signed by a digital signature.", despite, true},
      {-1, 0, ReportKind::Warning, "Some system I/O error has occurred while checking file:\r\n\"/d/f.txt\"\r\n",
       {CheckFileButton}, false},
      {-7, 0, ReportKind::Warning, "Some STRANGE error has occurred while checking file:\r\n\"/d/f.txt\"\r\n"
                                   "Please contact us if you see this message.\r\n",
       {CheckFileButton}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Builder b;
    b.fileKind = c.fileKind;
    SignatureRecord r = Record();
    // The high byte is the major and the low byte the minor version: 0x0102 appears as "1.2" in
    // the -200 case.
    r.requiredVersion = 0x0102;
    b.ShowErrorReport("/d/f.txt", c.code, r);
    EXPECT_EQ(b.report.kind, c.kind);
    EXPECT_EQ(b.report.body.rfind(c.bodyStart, 0), 0u) << b.report.body;
    EXPECT_EQ(Active(b.report), c.buttons);
    EXPECT_TRUE(b.report.flags.canCheck);
    EXPECT_TRUE(b.report.flags.canList);
    if (c.red) {
      EXPECT_TRUE(b.report.flags.warningColour);
    }
  }
}

TEST(Report, UnsignedZipGetsRedCaptionsButNoRecover) {
  Builder b;
  b.fileKind = 2;
  SignatureRecord r;  // nothing was read from an unsigned file
  b.ShowErrorReport("/d/a.zip", -100, r);
  // The same code -100 offers Recover in the table above; here the empty record has no result
  // flag, and file kind 2 brings Unzip instead.
  EXPECT_EQ(Active(b.report), (std::set<ButtonId>{OpenOrRunButton, UnzipButton, CheckFileButton}));
  EXPECT_EQ(b.report.buttons[UnzipButton].caption,
            "The file is a ZIP archive. If you want to unzip\r\nit (extract files) despite the above warnings, click: ");
  EXPECT_EQ(b.report.buttons[OpenOrRunButton].caption,
            "If you want to open the file\r\ndispite the above warnings, click: ");
  EXPECT_TRUE(b.report.flags.warningColour);
}

TEST(Report, PlainReportsByTrustAndResult) {
  Builder b;
  b.listed = true;
  b.ShowPlainReport("/d/f.txt", 0, Record());
  EXPECT_EQ(b.report.kind, ReportKind::Trusted);
  EXPECT_EQ(b.report.headline, "File \"/d/f.txt\" can be TRUSTED.");
  // Trusted without signer information: delete, but no look-up.
  EXPECT_EQ(Active(b.report), (std::set<ButtonId>{DeleteTrustedButton, OpenOrRunButton, RecoverButton, CheckFileButton}));
  EXPECT_FALSE(b.report.flags.warningColour);
  EXPECT_EQ(b.currentEntry.name, "(Not Available)");
  EXPECT_EQ(b.report.buttons[RecoverButton].caption, "To recover the original file signed, click: ");

  Builder u;
  u.ShowPlainReport("/d/f.txt", 0, Record());
  EXPECT_EQ(u.report.kind, ReportKind::Attention);
  EXPECT_EQ(Active(u.report),
            (std::set<ButtonId>{AddTrustedButton, LookUpButton, OpenOrRunButton, RecoverButton, CheckFileButton}));
  EXPECT_TRUE(u.report.flags.warningColour);
  EXPECT_NE(u.report.body.find("Signer's name and other infomation are not available.\r\n\r\nThis program cannot"),
            std::string::npos);

  // The result code alone decides the wording: both rounds pass the same record with the same
  // dates, yet 1 reads as expired and 2 as not yet valid.
  for (int result : {1, 2}) {
    Builder w;
    w.listed = true;  // even a listed key: an expired signature is never trusted
    w.ShowPlainReport("/d/f.txt", result, Record());
    EXPECT_EQ(w.report.kind, ReportKind::Warning);
    EXPECT_EQ(Active(w.report), (std::set<ButtonId>{OpenOrRunButton, RecoverButton, CheckFileButton}));
    EXPECT_NE(w.report.body.find(result == 1 ? "has now EXPIRED.\r\n" : "has not yet become valid.\r\n"),
              std::string::npos);
    EXPECT_TRUE(w.report.flags.warningColour);
  }
}

TEST(Report, SignerReportTrustedShowsDeleteAndLookUp) {
  Builder b;
  b.listed = true;
  b.ShowSignerReport("/d/f.txt", 0, Record(), "Jane", "Line 1\r\nLine 2");
  EXPECT_EQ(b.currentEntry.name, "Jane");
  EXPECT_TRUE(ButtonActive(b.report, DeleteTrustedButton));
  // Look-up is offered here, unlike in the trusted plain report, because signer information is
  // present.
  EXPECT_TRUE(ButtonActive(b.report, LookUpButton));
  // The expected ending is 75 characters long: 2 for the first line end, 57 for the heading, 2 for
  // its line end and 14 for the two lines. A body shorter than that would make substr throw.
  EXPECT_EQ(b.report.body.substr(b.report.body.size() - 75),
            "\r\nOther information supplied by the signer (Not notarized):\r\nLine 1\r\nLine 2");
}

TEST(Report, AddThenRebuildTurnsAttentionIntoTrusted) {
  Builder b;
  b.ShowPlainReport("/d/f.txt", 0, Record());
  ASSERT_EQ(b.report.kind, ReportKind::Attention);
  // Flipping the switch leaves the finished report as it is; the trust question is asked again
  // only when the report is rebuilt.
  b.listed = true;  // what Add does to the Trusted List
  b.ClearReport();
  b.ShowPlainReport("/d/f.txt", 0, Record());
  EXPECT_EQ(b.report.kind, ReportKind::Trusted);
  EXPECT_FALSE(ButtonActive(b.report, AddTrustedButton));
  EXPECT_EQ(b.report.buttons[DeleteTrustedButton].caption,
            "The signature is currently listed in your Trusted List.\r\n"
            "If you want to delete it from the List, click this button:");
}

TEST(Report, NotarizedCaptionsAndCounts) {
  {
    Builder b;
    b.listed = true;
    b.ShowNotarizedReport("/d/f", 0, Record(), "Jane", 1, 0, 0, 0);
    EXPECT_EQ(b.report.kind, ReportKind::Trusted);
    EXPECT_EQ(b.report.buttons[ViewCertificatesButton].caption,
              "The signature is notarized by  one digital notary.\r\n(Not all are valid and trusted.)\r\n"
              "To view notary certificates, click this button: ");
    EXPECT_EQ(b.report.body.rfind("The above file is signed by a TRUSTED digital signature.\r\nSigner Name:\tJane\r\n", 0),
              0u);
  }
  {
    // The signer is not listed, so the trust comes from the notaries alone: the last count, 3,
    // matches the first. Add is therefore still offered and Delete is not.
    Builder b;
    b.ShowNotarizedReport("/d/f", 0, Record(), "Jane", 3, 0, 0, 3);
    EXPECT_EQ(b.report.kind, ReportKind::Trusted);
    EXPECT_EQ(b.report.buttons[ViewCertificatesButton].caption,
              "The signature is notarized by 3 digital notaries.\r\nTo view notary certificates, click this button: ");
    EXPECT_EQ(b.report.body.rfind("The above file is signed by a digital signature\r\n"
                                  "that is notarized by 3 TRUSTED digital notaries.\r\n",
                                  0),
              0u);
    EXPECT_TRUE(ButtonActive(b.report, AddTrustedButton));
    EXPECT_FALSE(ButtonActive(b.report, DeleteTrustedButton));
  }
  {
    // Two certificates but a last count of 0 and an unlisted signer: the report stays at Attention
    // and the caption takes its short form.
    Builder b;
    b.ShowNotarizedReport("/d/f", 0, Record(), "Jane", 2, 0, 0, 0);
    EXPECT_EQ(b.report.kind, ReportKind::Attention);
    EXPECT_NE(b.report.body.find("digital notary.(Although 2 notary certificates are attached.)\r\nSigner Name:\tJane"),
              std::string::npos);
    EXPECT_EQ(b.report.buttons[ViewCertificatesButton].caption, "To view notary certificates, click: ");
  }
  {
    // The one notary is given in the second count and is still named in the caption. Result 1
    // makes this a warning, which withholds Add and Look Up.
    Builder b;
    b.ShowNotarizedReport("/d/f", 1, Record(), "Jane", 0, 1, 0, 0);
    EXPECT_EQ(b.report.kind, ReportKind::Warning);
    EXPECT_EQ(b.report.buttons[ViewCertificatesButton].caption,
              "The signature is notarized by  one digital notary.\r\nTo view notary certificates, click this button: ");
    EXPECT_FALSE(ButtonActive(b.report, AddTrustedButton));
    EXPECT_FALSE(ButtonActive(b.report, LookUpButton));
  }
}

TEST(Report, FollowUpsByFileKindAndFlags) {
  struct Case {
    int fileKind;
    std::uint32_t typeFlags, resultFlags;
    std::set<ButtonId> buttons;
    // A null caption here or below means that the row does not check that button's text.
    const char* openCaption;
    const char* unzipCaption;
  };
  // File kind 1 is worded as running, 0 as opening, and -1 offers neither. Unzip appears for kind
  // 2, or for another kind when the self-extracting type flag is set.
  const Case cases[] = {
      {1, 0, kResultOriginalWritten, {OpenOrRunButton, RecoverButton, CheckFileButton},
       "You may run the file by clicking this button:", nullptr},
      {-1, 0, kResultOriginalWritten, {RecoverButton, CheckFileButton}, nullptr, nullptr},
      {0, kTypeSelfExtracting, 0, {OpenOrRunButton, UnzipButton, CheckFileButton},
       "You may open the file automatically\r\n(with the appropriate application) by clicking: ",
       "The file is a self-extracting archive.\r\nYou may unzip it (extract files) by clicking: "},
      {2, 0, 0, {OpenOrRunButton, UnzipButton, CheckFileButton}, nullptr,
       "The file is a ZIP archive.\r\nYou may unzip it (extract files) by clicking: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileKind);
    Builder b;
    b.fileKind = c.fileKind;
    SignatureRecord r = Record();
    r.typeFlags = c.typeFlags;
    r.resultFlags = c.resultFlags;
    // Called on a fresh builder with no report shown first, so the buttons found are those this
    // method adds by itself.
    b.AddActions(r);
    EXPECT_EQ(Active(b.report), c.buttons);
    if (c.openCaption) {
      EXPECT_EQ(b.report.buttons[OpenOrRunButton].caption, c.openCaption);
    }
    if (c.unzipCaption) {
      EXPECT_EQ(b.report.buttons[UnzipButton].caption, c.unzipCaption);
    }
    EXPECT_EQ(b.report.buttons[CheckFileButton].caption,
              "If you want to check another file,\r\ndrag and drop it into this area, or click: ");
  }
  // The same follow-ups in the wording used below a warning, where each caption refers back to it.
  Builder b;
  b.fileKind = 1;
  b.AddActionsDespiteWarnings(Record());
  EXPECT_EQ(b.report.buttons[OpenOrRunButton].caption,
            "If you want to run the file\r\ndispite the above warnings, click:\r\n");
  EXPECT_EQ(b.report.buttons[RecoverButton].caption,
            "If you want to recover the original file\r\ndespite the above warnings, click this button: ");
}

}  // namespace
}  // namespace qlx
