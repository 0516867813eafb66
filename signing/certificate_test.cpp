/*
 * Checks how notary certificates are parsed, cut out of longer data, verified and formatted for
 * display. Most cases build a well-formed certificate from a set of parts, signed with fixed test
 * keys, then change one place and expect the code that belongs to that change. The cutting tests
 * go through one helper that writes the data to a file and runs the stream reader and the
 * in-memory reader in step, so they also check that the two agree. Several of them then parse the
 * text that was cut, which shows that the notary's signature still holds over it.
 */
#include "signing/certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/files.h"
#include "signing/signature_id.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

using testing::CertificateParts;
using testing::MakeCertificate;
using testing::TestKey;

// Continues after each replacement, so inserted text is not searched again. Without that step,
// replacing "\r\n" by "\r\n", as LineEndsBecomeCrLf does, would never end. `from` must not be
// empty, because an empty pattern matches at every position.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// Returns the text unchanged when `from` is absent. A case that expects an error code then fails
// visibly, since the untouched certificate parses to 0.
std::string ReplaceFirst(std::string s, std::string_view from, std::string_view to) {
  const std::size_t p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// The subject's key is Fixed(0), while the notary signs with Fixed(1) unless a test sets `notary`.
// Keeping the two apart lets a test notice when the keys are mixed up.
CertificateParts Parts() {
  CertificateParts p;
  p.subjectKey = TestKey::Fixed(0).n;
  return p;
}

// Reads every certificate of `data` as ReadNextCertificate cuts them.
std::vector<std::pair<int, std::string>> ReadAll(const std::string& data) {
  // Each entry pairs a reader's return code with the text it gave. The first pass always adds an
  // entry, so callers may look at element 0 even for empty data. The last entry is the code that
  // stopped the loop, unless ten certificates came first.
  std::vector<std::pair<int, std::string>> out;
  const auto file = testing::FreshDir("certificates") / "data";
  testing::WriteFileBytes(file, data);
  // Binary mode keeps the CR and LF bytes as they were written, which the line end tests depend
  // on.
  std::FILE* f = std::fopen(file.string().c_str(), "rb");
  // The reader over the data in memory cuts the same.
  std::size_t pos = 0;
  // `pos` carries the in-memory reader's place from call to call, as the stream keeps its own. It
  // must not be reset inside the loop, or the two readers would drift apart after the first
  // certificate.
  for (int i = 0; i < 10; ++i) {
    std::string text, inMemory;
    const int r = ReadNextCertificate(f, text);
    EXPECT_EQ(ReadNextCertificate(data, &pos, inMemory), r);
    EXPECT_EQ(inMemory, text);
    out.emplace_back(r, text);
    if (r != kCertRead) break;
  }
  std::fclose(f);
  return out;
}

// The three periods all have different bounds, so a parser that mixed up two of them would fail
// here. The notary period has to contain the current time for the result to be 0; the one set here
// runs until 2036.
TEST(ParseCertificate, Format10FillsEveryField) {
  CertificateParts p = Parts();
  p.subjectValidFrom = 946684800;
  p.subjectValidTo = 2082672000;
  p.certValidFrom = 978307200;
  p.certValidTo = 2051222400;
  p.notaryValidFrom = 900000000;
  p.notaryValidTo = 2100000000;
  p.issueDate = 990057600;
  p.serialNumber = 5001;
  p.freeText = "Line one\r\nLine two\r\n";
  NotaryCertificate c;
  ASSERT_EQ(ParseCertificate(MakeCertificate(p), c), 0);
  EXPECT_EQ(c.formatVersion, 1);
  EXPECT_EQ(c.issuedBy, "First Notary Service");
  EXPECT_EQ(c.issuedTo, "Jane Q. Signer");
  EXPECT_EQ(c.certificateText, "Line one\r\nLine two\r\n");
  EXPECT_EQ(std::memcmp(c.subjectKey.w, p.subjectKey.w, sizeof c.subjectKey.w), 0);
  EXPECT_EQ(std::memcmp(c.notaryKey.w, TestKey::Fixed(1).n.w, sizeof c.notaryKey.w), 0);
  EXPECT_EQ(c.subjectValidFrom, 946684800);
  EXPECT_EQ(c.subjectValidTo, 2082672000);
  EXPECT_EQ(c.certValidFrom, 978307200);
  EXPECT_EQ(c.certValidTo, 2051222400);
  EXPECT_EQ(c.notaryValidFrom, 900000000);
  EXPECT_EQ(c.notaryValidTo, 2100000000);
  EXPECT_EQ(c.issueDate, 990057600u);
  EXPECT_EQ(c.serialNumber, 5001u);
  // The two ids are expected to follow from a key together with its period, so the same key with
  // another period would be expected to give another id.
  EXPECT_EQ(c.subjectId, SignatureIdOf(p.subjectKey, 946684800, 2082672000));
  EXPECT_EQ(c.notaryId, SignatureIdOf(TestKey::Fixed(1).n, 900000000, 2100000000));
}

// An empty version selects format 0 and "V.1.0" format 1. Any other version tried here gives -1
// but still parses with result 0, laid out like format 1.
TEST(ParseCertificate, FormatsByVersion) {
  struct Case {
    std::string version;
    int formatVersion;
  };
  for (const Case& fc : {Case{"V.1.0", 1}, Case{"", 0}, Case{"V.2.0", -1}, Case{"V.", -1}}) {
    SCOPED_TRACE(fc.version);
    CertificateParts p = Parts();
    p.version = fc.version;
    // This period ended 2000 seconds into 1970, yet the parse still returns 0. The result reflects
    // the notary's period, not the certificate's own.
    p.certValidFrom = 1000;
    p.certValidTo = 2000;
    NotaryCertificate c;
    ASSERT_EQ(ParseCertificate(MakeCertificate(p), c), 0);
    EXPECT_EQ(c.formatVersion, fc.formatVersion);
    EXPECT_EQ(c.certificateText, p.freeText);
    if (fc.formatVersion == 0) {
      // Format 0 has one period, which serves as the certificate's own.
      EXPECT_EQ(c.certValidFrom, p.subjectValidFrom);
      EXPECT_EQ(c.certValidTo, p.subjectValidTo);
    } else {
      EXPECT_EQ(c.certValidFrom, 1000);
      EXPECT_EQ(c.certValidTo, 2000);
    }
  }
}

TEST(ParseCertificate, NotaryPeriodAgainstTheCurrentTime) {
  const auto now = static_cast<std::int32_t>(platform::CurrentTime());
  struct Case {
    std::int32_t from, to;
    int expected;
  };
  // The results are 0 inside the period, 1 after its end and 2 before its start. In the last case
  // the period is reversed, so now is both before the start and after the end; 2 shows that the
  // start decides. The margins of 100 seconds keep a slow run from crossing a bound.
  for (const Case& pc : {Case{now - 100, now + 100, 0}, Case{now - 200, now - 100, 1}, Case{now + 100, now + 200, 2},
                         Case{now + 100, now - 100, 2}}) {
    CertificateParts p = Parts();
    p.notaryValidFrom = pc.from;
    p.notaryValidTo = pc.to;
    NotaryCertificate c;
    EXPECT_EQ(ParseCertificate(MakeCertificate(p), c), pc.expected);
  }
}

// The name is everything after the colon: a leading blank is kept, and an empty name is not an
// error.
TEST(ParseCertificate, NamesAfterTheColon) {
  CertificateParts p = Parts();
  p.issuedBy = " Notary With A Blank";
  p.issuedTo = "";
  NotaryCertificate c;
  ASSERT_EQ(ParseCertificate(MakeCertificate(p), c), 0);
  EXPECT_EQ(c.issuedBy, " Notary With A Blank");
  EXPECT_EQ(c.issuedTo, "");
}

// The notary signs the canonical text: line ends and blank runs may change,
// visible characters may not.
TEST(ParseCertificate, SignatureOverTheCanonicalText) {
  const std::string good = MakeCertificate(Parts());
  struct Case {
    const char* what;
    std::string text;
    int expected;
  };
  // Doubling an existing blank is harmless, but a new blank inside a word breaks the signature, so
  // runs of blanks are shortened and not dropped. The period case includes the line end and the
  // start of the next marker in its pattern, so that it hits the word just before "Signed Above"
  // and not an equal value elsewhere. Adding 1 leaves a valid hex word, so only the signature can
  // object.
  const Case cases[] = {
      {"LF line ends", ReplaceAll(good, "\r\n", "\n"), 0},
      {"LF CR line ends", ReplaceAll(good, "\r\n", "\n\r"), 0},
      {"CR line ends", ReplaceAll(good, "\r\n", "\r"), 0},
      {"blanks doubled in the free text", ReplaceFirst(good, "certifies key", "certifies   key"), 0},
      {"junk before the header", "junk line\r\n" + good, 0},
      {"free text changed", ReplaceFirst(good, "certifies", "certifiez"), kCertBadSignature},
      {"name changed", ReplaceFirst(good, "Jane", "John"), kCertBadSignature},
      {"blank inside a word", ReplaceFirst(good, "certifies", "cert ifies"), kCertBadSignature},
      {"period differs from the signed one",
       ReplaceFirst(good, testing::HexWord(static_cast<std::uint32_t>(Parts().notaryValidTo)) + "\r\n-----Signed",
                    testing::HexWord(static_cast<std::uint32_t>(Parts().notaryValidTo) + 1) + "\r\n-----Signed"),
       kCertBadSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NotaryCertificate cert;
    EXPECT_EQ(ParseCertificate(c.text, cert), c.expected);
  }
  // A NUL ends the text, here inside the notary signature's words.
  std::string withNul = good;
  // Counting from the end reaches the signature words whatever the length of the free text.
  withNul[withNul.size() - 60] = '\0';
  NotaryCertificate cert;
  EXPECT_EQ(ParseCertificate(withNul, cert), kCertBadSignatureWords);
}

TEST(ParseCertificate, MalformedPieces) {
  // Both formats are needed because the same damage can give different codes: a missing key marker
  // is kCertNoLineEnd in format 1.0 but kCertNoMarker in format 0.
  const std::string good = MakeCertificate(Parts());
  CertificateParts f0 = Parts();
  f0.version = "";
  const std::string good0 = MakeCertificate(f0);
  // The added numbers are the lengths of the marker lines with their CR LF, for example 30 + 2 =
  // 32 here. Each position is therefore the first hex digit after its marker.
  const std::size_t key = good.find("-----Public Key Notarized-----\r\n") + 32;
  const std::size_t notaryKey = good.find("-----Notary Public Key-----\r\n") + 29;
  const std::size_t sig = good.find("-----Signed Above-----\r\n") + 24;
  // A line of eight words takes 8 * 8 digits, 7 blanks and a CR LF, 73 characters in all. Four
  // such lines hold the key, and the period words follow.
  const std::size_t periods = key + 4 * 73;
  auto at = [&](std::size_t pos, std::size_t n, std::string_view with) {
    std::string s = good;
    s.replace(pos, n, with);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    int expected;
  };
  // A word and its separator take nine characters, so key + 9 is the second key word and sig + 18
  // the third signature word. Removing nine characters at periods + 26 takes the separator and the
  // fourth word, which leaves three. The swapped names go through "@@", because otherwise the
  // second replacement would find the label that the first had just written.
  const Case cases[] = {
      {"empty", "", kCertNoHeader},
      {"no header", ReplaceAll(good, "-----Quillseal: Digital Certificate-----", "-----Quillseal: Digital Cert-----"),
       kCertNoHeader},
      {"header without line end", "-----Quillseal: Digital Certificate-----V.1.0", kCertNoLineEnd},
      {"no Issued by", ReplaceFirst(good, "Issued by:", "Issued by "), kCertNoNames},
      {"no Issued to", ReplaceFirst(good, "Issued to:", "Issued to "), kCertNoNames},
      {"Issued to before Issued by",
       ReplaceFirst(ReplaceFirst(ReplaceFirst(good, "Issued by:", "@@"), "Issued to:", "Issued by:"), "@@",
                    "Issued to:"),
       kCertNoNames},
      {"no end of text (1.0)", ReplaceFirst(good, "-----End Certificate Text-----", "-----End Text-----"),
       kCertNoMarker},
      {"no key marker (1.0)", ReplaceFirst(good, "-----Public Key Notarized-----", "-----Public Key-----"),
       kCertNoLineEnd},
      {"no key marker (0)", ReplaceFirst(good0, "-----Public Key Notarized-----", "-----Public Key-----"),
       kCertNoMarker},
      {"non-hex key word", at(key + 9, 8, "XXXXXXXX"), kCertBadKeyWords},
      {"9-digit key word", at(key + 9, 8, "0" + good.substr(key + 9, 8)), kCertBadKeyWords},
      {"three period words (1.0)", at(periods + 26, 9, ""), kCertBadKeyWords},
      {"no notary key marker", ReplaceFirst(good, "-----Notary Public Key-----", "-----Notary Key-----"),
       kCertNoMarker},
      {"non-hex notary key word", at(notaryKey, 8, "--------"), kCertBadKeyWords},
      {"one notary period word", at(notaryKey + 4 * 73 + 8, 9, ""), kCertBadKeyWords},
      {"no signed-above marker", ReplaceFirst(good, "-----Signed Above-----", "-----Signed-----"), kCertNoMarker},
      {"signed-above without line end", good.substr(0, sig - 2), kCertNoLineEnd},
      {"non-hex signature word", at(sig + 18, 8, "ZZZZZZZZ"), kCertBadSignatureWords},
      {"9-digit signature word", at(sig + 18, 8, "1" + good.substr(sig + 18, 8)), kCertBadSignatureWords},
      {"signature cut short", good.substr(0, sig + 3 * 73 + 20), kCertBadSignatureWords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NotaryCertificate cert;
    EXPECT_EQ(ParseCertificate(c.text, cert), c.expected);
  }
}

TEST(ReadNextCertificate, SuccessiveCertificates) {
  CertificateParts second = Parts();
  second.issuedBy = "Second Notary";
  // `notary` is a pointer, so the key has to outlive the call that signs with it.
  second.notary = &TestKey::Fixed(2);
  second.serialNumber = 5002;
  const std::string a = MakeCertificate(Parts()), b = MakeCertificate(second);
  // Text before, between and after the certificates is skipped and does not turn up in the
  // results. The three entries are the two certificates and the end of the data.
  const auto got = ReadAll("leading text\r\n" + a + "between\r\n" + b + "trailing\r\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(kCertRead, a));
  EXPECT_EQ(got[1], std::make_pair(kCertRead, b));
  EXPECT_EQ(got[2].first, kCertEndOfData);
  NotaryCertificate c;
  EXPECT_EQ(ParseCertificate(got[1].second, c), 0);
  EXPECT_EQ(c.serialNumber, 5002u);
  EXPECT_EQ(c.issuedBy, "Second Notary");
}

TEST(ReadNextCertificate, LineEndsBecomeCrLf) {
  const std::string crlf = MakeCertificate(Parts());
  // The CR LF round replaces line ends by themselves and so checks that text already in the
  // expected form passes through unchanged.
  for (std::string_view le : {"\n", "\r\n"}) {
    const auto got = ReadAll(ReplaceAll(crlf, "\r\n", le));
    ASSERT_EQ(got[0].first, kCertRead);
    EXPECT_EQ(got[0].second, crlf);
    NotaryCertificate c;
    EXPECT_EQ(ParseCertificate(got[0].second, c), 0);
  }
  // The last line without a line end gets one.
  const auto got = ReadAll(crlf.substr(0, crlf.size() - 2));
  EXPECT_EQ(got[0], std::make_pair(kCertRead, crlf));
}

// Data without a header simply ends, but data that stops after a header is reported as
// unterminated. A caller can thus tell "no more certificates" from a certificate that was cut off.
TEST(ReadNextCertificate, EndsAndLimits) {
  const std::string good = MakeCertificate(Parts());
  EXPECT_EQ(ReadAll("")[0].first, kCertEndOfData);
  EXPECT_EQ(ReadAll("no certificate here\r\n")[0].first, kCertEndOfData);
  EXPECT_EQ(ReadAll(good.substr(0, good.size() / 2))[0].first, kCertUnterminated);
  // 10000 characters or more before the end line.
  CertificateParts big = Parts();
  // Each line adds 72 characters, so the loop stops after 139 lines with 10008 characters, over
  // the limit even without the lines around the free text.
  big.freeText.clear();
  while (big.freeText.size() < 10000) big.freeText += std::string(70, 'x') + "\r\n";
  EXPECT_EQ(ReadAll(MakeCertificate(big))[0].first, kCertTooLong);
  // Just below the limit when the end line comes.
  CertificateParts fits = Parts();
  fits.freeText.clear();
  // `rest` is the size of everything except the free text. The loop ends with free text and rest
  // together between 9928 and 9999 characters, as close below the limit as whole lines allow.
  const std::size_t rest = good.size() - Parts().freeText.size();
  while (fits.freeText.size() + rest + 72 < 10000) fits.freeText += std::string(70, 'y') + "\r\n";
  const auto got = ReadAll(MakeCertificate(fits));
  ASSERT_EQ(got[0].first, kCertRead);
  EXPECT_LT(got[0].second.size(), 10000u + 40u);
  NotaryCertificate c;
  EXPECT_EQ(ParseCertificate(got[0].second, c), 0);
  // Lines longer than one 499-character read are kept whole, so the
  // signature over them still checks.
  CertificateParts wide = Parts();
  // 1200 characters need more than two reads of 499, and 998 are exactly two, which puts the line
  // end at the start of a read. The bare LF between the runs becomes CR LF, the one difference
  // expected in the result.
  wide.freeText = std::string(1200, 'w') + "\n" + std::string(998, 'v') + "\r\n";
  const auto wideGot = ReadAll(MakeCertificate(wide));
  ASSERT_EQ(wideGot[0].first, kCertRead);
  EXPECT_EQ(wideGot[0].second, ReplaceFirst(MakeCertificate(wide), "w\nv", "w\r\nv"));
  EXPECT_EQ(ParseCertificate(wideGot[0].second, c), 0);
  // An over-long line counts towards the limit piece by piece.
  CertificateParts huge = Parts();
  // No line end comes before the limit is passed, so a reader that counted only finished lines
  // would collect all 20000 characters.
  huge.freeText = std::string(20000, 'h') + "\r\n";
  EXPECT_EQ(ReadAll(MakeCertificate(huge))[0].first, kCertTooLong);
}

// Lines at the 499-character read's boundary, with every line end (and
// none) and a NUL on either side of it, before a certificate, inside its free
// text and after it: the reader over memory, which takes a line at a time,
// cuts as the one over a stream, a character at a time (ReadAll compares
// them).
TEST(ReadNextCertificate, LinesAtTheReadBoundary) {
  const std::string good = MakeCertificate(Parts());
  // The lengths lie around one read (499) and two reads (998). A `nulAt` that is not below `len`
  // means no NUL: with length 499, position 498 changes the last character and position 499
  // changes nothing.
  for (const std::size_t len : {0, 498, 499, 500, 998, 999}) {
    for (const std::string_view le : {"\r\n", "\n\r", "\r", "\n", "\r\r", "\n\n", ""}) {
      for (const std::size_t nulAt : {len, std::size_t{0}, std::size_t{498}, std::size_t{499}}) {
        std::string line(len, 'z');
        if (nulAt < len) line[nulAt] = '\0';
        line += le;
        SCOPED_TRACE(std::to_string(len) + " " + ::testing::PrintToString(std::string(le)) + " NUL at " +
                     std::to_string(nulAt));
        const auto before = ReadAll(line + good);
        // Without a line end the filler runs into the header line, so no result is required there.
        // The comparison inside ReadAll still applies.
        if (!le.empty() || len == 0) {
          EXPECT_EQ(before[0], std::make_pair(kCertRead, good));
        }
        CertificateParts inside = Parts();
        inside.freeText = line + inside.freeText;
        // The result is dropped on purpose, since only the agreement of the two readers is checked
        // here.
        ReadAll(MakeCertificate(inside));
        const auto after = ReadAll(good + line);
        EXPECT_EQ(after[0], std::make_pair(kCertRead, good));
      }
    }
  }
}

TEST(VerifyTextSignature, Results) {
  const TestKey& key = TestKey::Fixed(1);
  const std::string text = "Some signed text\r\nwith lines\r\n";
  const auto digest = testing::BlockDigest(text, true);
  const SignaturePeriod period{946684800, 2082672000};
  // The signed message carries the period, issue time and serial number beside the digest. The
  // verifier can therefore hand back 1234 and 0xFEDCBA98, which are not in the text.
  const BigNum good = key.Sign(testing::SignedMessage(digest, period.from, period.to, 1234, 0xFEDCBA98).data());
  std::uint32_t issued = 0, serial = 0;
  EXPECT_EQ(VerifyTextSignature(key.n, period, good, text, &issued, &serial), 0);
  EXPECT_EQ(issued, 1234u);
  EXPECT_EQ(serial, 0xFEDCBA98u);
  // Changed blanks and line ends, even a missing last one, leave the digest the same. Null may be
  // passed for outputs that are not wanted.
  EXPECT_EQ(VerifyTextSignature(key.n, period, good, "Some signed   text\nwith lines", nullptr, nullptr), 0);
  EXPECT_EQ(VerifyTextSignature(key.n, period, good, "Some signed text!", nullptr, nullptr),
            kTextSigDigestDiffers);
  // The period passed in has to equal the signed one at both ends; one second's difference is
  // refused although text and key are right.
  EXPECT_EQ(VerifyTextSignature(key.n, {period.from, period.to + 1}, good, text, nullptr, nullptr),
            kTextSigPeriodDiffers);
  EXPECT_EQ(VerifyTextSignature(key.n, {period.from + 1, period.to}, good, text, nullptr, nullptr),
            kTextSigPeriodDiffers);
  EXPECT_EQ(VerifyTextSignature(TestKey::Fixed(0).n, period, good, text, nullptr, nullptr),
            kTextSigOperationFailed);
  BigNum zero{};
  EXPECT_EQ(VerifyTextSignature(zero, period, good, text, nullptr, nullptr), kTextSigOperationFailed);
  // A good signature over a message of another length.
  const auto m = testing::SignedMessage(digest, period.from, period.to, 0, 0);
  const BigNum shorter = key.SignBits(128, m.data());
  EXPECT_EQ(VerifyTextSignature(key.n, period, shorter, text, nullptr, nullptr), kTextSigBadLength);
}

TEST(FormatCertificateTime, Cases) {
  EXPECT_EQ(FormatCertificateTime(0), "Jan 01, 1970 00:00:00 GMT");
  EXPECT_EQ(FormatCertificateTime(990057600), "May 17, 2001 00:00:00 GMT");
  EXPECT_EQ(FormatCertificateTime(2082672000), "Dec 31, 2035 00:00:00 GMT");
  // 3723 seconds are 3600 + 120 + 3, hence 01:02:03, on the leap day of 2000.
  EXPECT_EQ(FormatCertificateTime(951782400 + 3723), "Feb 29, 2000 01:02:03 GMT");
  // This value does not fit a signed 32-bit integer. It has to stay distinct from -1, which gives
  // an empty string below.
  EXPECT_EQ(FormatCertificateTime(0xFFFFFFFFll), "Feb 07, 2106 06:28:15 GMT");
  EXPECT_EQ(FormatCertificateTime(-1), "");
  EXPECT_EQ(FormatCertificateTime(INT32_MIN), "");
}

TEST(FormatCertificateText, Placeholders) {
  NotaryCertificate c;
  // The serial number is stored unsigned but printed as a signed 32-bit number: 0x80000000 becomes
  // 2147483648 - 4294967296 = -2147483648.
  c.serialNumber = 0x80000000u;
  c.issueDate = 990057600;
  c.subjectValidFrom = 946684800;
  // A negative time formats as nothing, so <VALIDTO> is replaced by an empty string and not left
  // in the text.
  c.subjectValidTo = -5;
  c.subjectId = "G793-9H2J-PTYDU--9MHK-HY91-G780R";
  struct Case {
    std::string text, expected;
  };
  // Placeholders match exactly, including case and the closing bracket, and anything else stays as
  // written. Each occurrence is replaced, and in "<<SERIALNUM>>" only the inner brackets belong to
  // the placeholder.
  const Case cases[] = {
      {"serial <SERIALNUM>.", "serial -2147483648."},
      {"<ISSUEDATE>", "May 17, 2001 00:00:00 GMT"},
      {"<SIGNATUREID><SIGNATUREID>", "G793-9H2J-PTYDU--9MHK-HY91-G780R" "G793-9H2J-PTYDU--9MHK-HY91-G780R"},
      {"from <VALIDFROM> to [<VALIDTO>]", "from Jan 01, 2000 00:00:00 GMT to []"},
      {"<SERIAL> <serialnum> <VALIDTO", "<SERIAL> <serialnum> <VALIDTO"},
      {"<<SERIALNUM>>", "<-2147483648>"},
      {"", ""},
  };
  for (const auto& tc : cases) {
    c.certificateText = tc.text;
    EXPECT_EQ(FormatCertificateText(c), tc.expected);
  }
  c.serialNumber = 5001;
  c.certificateText = "<SERIALNUM>";
  EXPECT_EQ(FormatCertificateText(c), "5001");
}

}  // namespace
}  // namespace qlx
