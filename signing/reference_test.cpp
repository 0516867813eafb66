// Every case of the reference folder (files signed by an independent
// implementation) must come out as its manifest says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "signing/certificate.h"
#include "signing/signature_id.h"
#include "signing/signed_file.h"
#include "signing/signer_info.h"
#include "testing/signedfile/manifest.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;

struct Reference {
  fs::path dir;
  JsonValue manifest;
};

// No folder and a manifest that does not parse both give nullopt, which REQUIRE_REFERENCE turns
// into a skipped test, not a failed one.
std::optional<Reference> LoadReference() {
  auto dir = testing::ReferenceDir();
  if (!dir) return std::nullopt;
  auto json = testing::ParseJson(testing::ReadFileBytes(*dir / "manifest.json"));
  if (!json) return std::nullopt;
  return Reference{*dir, *json};
}

// The pointer leads into ref.manifest and is good only as long as ref lives. The first case with
// that file name wins; an unlisted name gives nullptr.
const JsonValue* FindCase(const Reference& ref, const std::string& file) {
  for (const auto& c : ref.manifest.Find("cases")->items) {
    if (c.Str("file") == file) return &c;
  }
  return nullptr;
}

// GTEST_SKIP returns from the function it stands in, so use this in the test body itself, not in a
// helper. It declares two names, the optional that owns the data and the reference into it, so it
// cannot be the body of an unbraced if.
#define REQUIRE_REFERENCE(ref)                                                            \
  auto ref##Opt = LoadReference();                                                        \
  if (!ref##Opt) GTEST_SKIP() << "reference folder with manifest.json not found (set " \
                                 "QLX_REFERENCE_DIR)";                                     \
  const Reference& ref = *ref##Opt

TEST(ReferenceFiles, EveryCaseAgreesWithTheManifest) {
  REQUIRE_REFERENCE(ref);
  const JsonValue* cases = ref.manifest.Find("cases");
  ASSERT_NE(cases, nullptr);
  // The loop below would pass on an empty list, so a manifest cut short has to fail here.
  ASSERT_GE(cases->items.size(), 11u);
  const fs::path out = testing::FreshDir("reference");
  for (const auto& c : cases->items) {
    const std::string file = *c.Str("file");
    SCOPED_TRACE(file);
    // Both outputs carry the case's file name, so one case cannot find the files another has left
    // behind.
    const std::string originalOut = (out / (file + ".orig")).string();
    const std::string certOut = (out / (file + ".cert")).string();
    SignatureRecord rec;
    const int result = VerifySignedFile((ref.dir / file).string(), originalOut, certOut, rec);
    EXPECT_EQ(result, *c.Int("result"));
    // A negative result must leave no original behind, and the checks further down need a
    // recovered file, so the case ends here.
    if (result < 0) {
      EXPECT_FALSE(fs::exists(originalOut));
      continue;
    }
    // Every checked file has its certificate data and original written.
    EXPECT_EQ(rec.resultFlags & (kResultCertificateNotWritten | kResultOriginalNotWritten), 0u);
    EXPECT_TRUE(rec.resultFlags & kResultOriginalWritten);
    // From here on, a field is compared where the manifest gives it; a case that leaves it out is
    // not held to any value.
    if (auto id = c.Str("signatureId")) {
      EXPECT_EQ(SignatureIdOf(rec.modulus, rec.validFrom, rec.validTo), *id);
    }
    if (auto v = c.Int("signedOn")) {
      EXPECT_EQ(rec.signedOn, static_cast<std::uint32_t>(*v));
    }
    if (auto v = c.Int("serialNumber")) {
      EXPECT_EQ(rec.serialNumber, static_cast<std::uint32_t>(*v));
    }
    if (auto v = c.Str("originalName")) {
      EXPECT_EQ(rec.originalName, *v);
    }
    if (auto v = c.Int("typeFlags")) {
      EXPECT_EQ(rec.typeFlags, static_cast<std::uint32_t>(*v));
    }
    if (auto v = c.Find("textMode")) {
      EXPECT_EQ((rec.typeFlags & kTypeTextMode) != 0, v->boolean);
    }

    // Times first: reading the output moves its access time.
    if (rec.lastWriteTime.Recorded()) {
      platform::FileTimes times;
      ASSERT_TRUE(platform::GetFileTimes(originalOut, &times));
      EXPECT_EQ(times.lastWrite, rec.lastWriteTime.Ticks());
      EXPECT_EQ(times.lastAccess, rec.lastAccessTime.Ticks());
      // All three times recorded: only the creation time could not be set,
      // and POSIX accepts that without complaint.
      EXPECT_EQ(rec.resultFlags & kResultAttributesNotRestored, 0u);
    } else {
      // With no times recorded there is nothing to set on the original, and the verifier has to
      // report that through this flag.
      EXPECT_TRUE(rec.resultFlags & kResultAttributesNotRestored);
    }

    // The recovered original is the signed file's front, up to the record.
    const std::string signedBytes = testing::ReadFileBytes(ref.dir / file);
    const std::string recovered = testing::ReadFileBytes(originalOut);
    if (auto v = c.Int("originalBytes")) {
      EXPECT_EQ(static_cast<std::int64_t>(recovered.size()), *v);
    }
    // compare cuts its range at the end of signedBytes, so a recovered file longer than the signed
    // one differs here as well.
    EXPECT_EQ(signedBytes.compare(0, recovered.size(), recovered), 0);
    // The line break before the record is not part of the original. After a 100-byte original,
    // offset 100 must hold CR LF and the 13-character marker (15 bytes), or LF and the marker (14
    // bytes).
    EXPECT_TRUE(signedBytes.compare(recovered.size(), 2 + 13, "\r\n<!-- FNAT==* ") == 0 ||
                signedBytes.compare(recovered.size(), 1 + 13, "\n<!-- FNAT==* ") == 0);

    if (auto v = c.Int("fileAttributes")) {
      EXPECT_EQ(rec.fileAttributes, static_cast<std::uint32_t>(*v));
      auto attrs = platform::GetFileAttributes(originalOut);
      ASSERT_TRUE(attrs);
      // The record's whole attribute value is checked above; on the recovered file itself just the
      // read-only bit is compared.
      EXPECT_EQ(*attrs & platform::kAttrReadOnly, rec.fileAttributes & platform::kAttrReadOnly);
    }
    const std::string outcome = c.Str("outcome").value_or("");
    // ClassifyOutcome also gives a plain report for a notarized file when no certificate was
    // counted. Such a file may well have certificate data, so the two checks here are for
    // unnotarized files.
    if (outcome == "PlainReport" && !(rec.typeFlags & kTypeNotarized)) {
      EXPECT_TRUE(rec.resultFlags & kResultNoCertificateData);
      EXPECT_FALSE(fs::exists(certOut));
    }
    if (outcome == "SignerReport") {
      EXPECT_EQ(rec.typeFlags & kTypeNotarized, 0u);
      SignerInfo info;
      ASSERT_EQ(ReadSignerInfo(certOut, info), kSignerInfoRead);
      EXPECT_EQ(info.name, *c.Str("signerName"));
      EXPECT_EQ(info.text, *c.Str("signerText"));
    }
    if (outcome == "NotarizedReport") {
      EXPECT_TRUE(rec.typeFlags & kTypeNotarized);
      // The extracted data must be exactly as long as the record says, so neither a cut nor an
      // overrun goes unnoticed.
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(certOut)), rec.certLength);
      std::FILE* f = std::fopen(certOut.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      const auto& ids = c.Find("notaryIds")->items;
      const auto& serials = c.Find("certificateSerials")->items;
      const auto& texts = c.Find("formattedCertificateTexts")->items;
      std::string text;
      std::size_t n = 0;
      for (; ReadNextCertificate(f, text) == kCertRead; ++n) {
        SCOPED_TRACE(n);
        // One certificate more than the manifest lists ends the test here, before ids[n] would
        // read past the end.
        ASSERT_LT(n, ids.size());
        NotaryCertificate cert;
        EXPECT_EQ(ParseCertificate(text, cert), 0);
        EXPECT_EQ(cert.formatVersion, 1);
        EXPECT_EQ(cert.notaryId, ids[n].text);
        EXPECT_EQ(cert.serialNumber, static_cast<std::uint32_t>(serials[n].number));
        EXPECT_EQ(FormatCertificateText(cert), texts[n].text);
        EXPECT_EQ(cert.issuedTo, *c.Str("signerName"));
        // The certificate notarizes the file's own key and period.
        EXPECT_EQ(std::memcmp(cert.subjectKey.w, rec.modulus.w, sizeof rec.modulus.w), 0);
        EXPECT_EQ(cert.subjectValidFrom, rec.validFrom);
        EXPECT_EQ(cert.subjectValidTo, rec.validTo);
        EXPECT_EQ(cert.subjectId, SignatureIdOf(rec.modulus, rec.validFrom, rec.validTo));
      }
      std::fclose(f);
      // Catches the opposite case, too few certificates: with 3 listed and 2 read, the loop ends
      // quietly with n = 2.
      EXPECT_EQ(n, ids.size());
      EXPECT_EQ(static_cast<std::int64_t>(n), *c.Int("validCount"));
    }
  }
}

// The manifest's key and period give the ID it names for the signer.
TEST(ReferenceFiles, SignerIdFromTheManifestKey) {
  REQUIRE_REFERENCE(ref);
  const std::string hex = *ref.manifest.Find("keys")->Str("signer");
  ASSERT_EQ(hex.substr(0, 2), "0x");
  // 256 hex digits are 1024 bits, that is 32 words of 8 digits; the loop below relies on this
  // length to find full groups.
  ASSERT_EQ(hex.size(), 2u + 256u);
  BigNum key{};
  // The digits are taken from the back: i = 0 reads the 8 at offset 2 + 8 * 31 = 250, the end of
  // the string, and i = 31 those at offset 2, right after the prefix.
  for (int i = 0; i < 32; ++i) {
    // Word 0 is the least significant: the last 8 digits.
    key.w[i] = static_cast<std::uint32_t>(std::stoul(hex.substr(2 + 8 * (31 - i), 8), nullptr, 16));
  }
  const auto& valid = ref.manifest.Find("periods")->Find("valid")->items;
  const auto& expired = ref.manifest.Find("periods")->Find("expired")->items;
  // Here and below the key is the same and just the period differs, so both IDs come out right
  // only if the period enters the ID too.
  EXPECT_EQ(SignatureIdOf(key, static_cast<std::int32_t>(valid[0].number), static_cast<std::int32_t>(valid[1].number)),
            *FindCase(ref, "report.txt.sig")->Str("signatureId"));
  EXPECT_EQ(
      SignatureIdOf(key, static_cast<std::int32_t>(expired[0].number), static_cast<std::int32_t>(expired[1].number)),
      *FindCase(ref, "expired.txt.sig")->Str("signatureId"));
}

// The unsigned reference file is the original of the signed report.
TEST(ReferenceFiles, RecoveredReportEqualsTheUnsignedFile) {
  REQUIRE_REFERENCE(ref);
  const fs::path out = testing::FreshDir("reference-report");
  SignatureRecord rec;
  ASSERT_EQ(VerifySignedFile((ref.dir / "report.txt.sig").string(), (out / "o").string(), "", rec), 0);
  // Comparing the whole content also catches a recovered file that is too short, which the front
  // comparison in the first test would accept.
  EXPECT_EQ(testing::ReadFileBytes(out / "o"), testing::ReadFileBytes(ref.dir / "unsigned.txt"));
}

}  // namespace
}  // namespace qlx
