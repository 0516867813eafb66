#include "signing/signed_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "crypto/digest.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "signing/outcome.h"
#include "signing/signature_id.h"
#include "testing/signedfile/privileges.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::MakeSignedFile;
using testing::SignedFileParts;

struct Checked {
  int result = 0;
  SignatureRecord rec;
  std::optional<std::string> original;  // the recovered original, when written
  std::optional<std::string> cert;      // the certificate data, when written
  std::optional<platform::FileTimes> times;  // of the recovered original, before it was read
  fs::path dir;
};

Checked CheckBytes(const std::string& bytes, bool withOutputs = true) {
  Checked c;
  c.dir = testing::FreshDir("check");
  const fs::path in = c.dir / "in.sig", orig = c.dir / "orig.out", cert = c.dir / "cert.out";
  testing::WriteFileBytes(in, bytes);
  c.result = VerifySignedFile(in.string(), withOutputs ? orig.string() : "", withOutputs ? cert.string() : "", c.rec);
  if (platform::FileTimes t; platform::GetFileTimes(orig.string(), &t)) c.times = t;
  if (fs::exists(orig)) c.original = testing::ReadFileBytes(orig);
  if (fs::exists(cert)) c.cert = testing::ReadFileBytes(cert);
  if (withOutputs) {
    // The same check with the certificate data kept in memory ends the
    // same, with the same record and data, and writes no certificate file;
    // so also with the file opened by its name in its open folder and read
    // into a buffer that every check here shares (the files before were of
    // other sizes and contents).
    const fs::path other = testing::FreshDir("check-memory");
    CertificateMemory memory;
    std::int64_t size = -1;
    static std::vector<char> sharedBuffer;
    platform::FolderHandle folder;
    EXPECT_TRUE(folder.Open(c.dir.string()));
    VerifyOptions options;
    options.certificateMemory = &memory;
    options.knownRegular = true;
    options.fileSize = &size;
    options.folder = &folder;
    options.nameInFolder = "in.sig";
    options.readBuffer = &sharedBuffer;
    SignatureRecord rec;
    EXPECT_EQ(VerifySignedFile(in.string(), (other / "orig.out").string(), (other / "cert.out").string(), rec,
                               nullptr, options),
              c.result);
    EXPECT_EQ(rec.resultFlags, c.rec.resultFlags);
    EXPECT_EQ(rec.typeFlags, c.rec.typeFlags);
    EXPECT_EQ(rec.originalName, c.rec.originalName);
    EXPECT_EQ(rec.serialNumber, c.rec.serialNumber);
    EXPECT_FALSE(fs::exists(other / "cert.out"));
    EXPECT_EQ(memory.used, c.cert.has_value());
    if (memory.used && !(rec.resultFlags & kResultCertificateNotWritten)) {
      EXPECT_EQ(memory.data, *c.cert);
    }
    if (c.result != kVerifyNoSize && c.result != kVerifyOpenFailed) {
      EXPECT_EQ(size, static_cast<std::int64_t>(bytes.size()));
    }
    fs::remove_all(other);
  }
  return c;
}

Checked Check(const SignedFileParts& parts) { return CheckBytes(MakeSignedFile(parts).bytes); }

std::int32_t Now() { return static_cast<std::int32_t>(platform::CurrentTime()); }

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

TEST(VerifySignedFile, GoodFileFillsTheRecord) {
  SignedFileParts parts;
  parts.serialNumber = 0x80000000u;
  parts.signedOn = 990057600;
  const auto made = MakeSignedFile(parts);
  const Checked c = CheckBytes(made.bytes);
  ASSERT_EQ(c.result, kVerifyValid);
  EXPECT_EQ(c.rec.requiredVersion, 0x0100u);
  EXPECT_EQ(c.rec.certLength, 0u);
  EXPECT_EQ(std::memcmp(c.rec.modulus.w, made.modulus.w, sizeof made.modulus.w), 0);
  EXPECT_EQ(std::memcmp(c.rec.signature.w, made.signature.w, sizeof made.signature.w), 0);
  EXPECT_EQ(c.rec.validFrom, parts.validFrom);
  EXPECT_EQ(c.rec.validTo, parts.validTo);
  EXPECT_EQ(c.rec.signedOn, 990057600u);
  EXPECT_EQ(c.rec.serialNumber, 0x80000000u);
  EXPECT_EQ(c.rec.typeFlags, kTypeTextMode);
  EXPECT_EQ(c.rec.resultFlags, kResultNoCertificateData | kResultOriginalWritten);
  EXPECT_EQ(c.rec.fileAttributes, 0x20u);
  EXPECT_EQ(c.rec.creationTime.Ticks(), testing::kSampleCreation);
  EXPECT_EQ(c.rec.lastAccessTime.Ticks(), testing::kSampleAccess);
  EXPECT_EQ(c.rec.lastWriteTime.Ticks(), testing::kSampleWrite);
  EXPECT_EQ(c.rec.originalName, "hello.txt");
  EXPECT_EQ(c.original, parts.original);
  EXPECT_FALSE(c.cert);
  ASSERT_TRUE(c.times);
  EXPECT_EQ(c.times->lastWrite, testing::kSampleWrite);
  EXPECT_EQ(c.times->lastAccess, testing::kSampleAccess);
}

struct LetterCase {
  char typeLetter;
  char certLetter;
  std::uint32_t typeFlags;
  bool noCertData;
};

// Type letters choose the digest mode and the self-extracting flag; the
// certificate letter chooses what the data holds, in both modes.
TEST(VerifySignedFile, TypeAndCertificateLetters) {
  const LetterCase cases[] = {
      {'T', 'N', kTypeTextMode, true},         {'S', 'N', kTypeTextMode, true},
      {'A', 'N', 0, true},                     {'X', 'N', kTypeSelfExtracting, true},
      {'W', 'N', kTypeSelfExtracting, true},   {'Q', 'N', 0, true},
      {'T', 'C', kTypeTextMode | kTypeNotarized, false}, {'A', 'C', kTypeNotarized, false},
      {'T', 'U', kTypeTextMode, false},        {'A', 'U', 0, false},
      {'A', 'Z', 0, true},
  };
  for (const auto& lc : cases) {
    SCOPED_TRACE(std::string(1, lc.typeLetter) + lc.certLetter);
    SignedFileParts parts;
    parts.typeLetter = lc.typeLetter;
    parts.certLetter = lc.certLetter;
    parts.certData = "some certificate data\r\n";
    const Checked c = Check(parts);
    EXPECT_EQ(c.result, kVerifyValid);
    EXPECT_EQ(c.rec.typeFlags, lc.typeFlags);
    EXPECT_EQ((c.rec.resultFlags & kResultNoCertificateData) != 0, lc.noCertData);
    if (lc.noCertData) {
      EXPECT_FALSE(c.cert);  // the signature result stands, no data written
    } else {
      EXPECT_EQ(c.cert, parts.certData);
    }
  }
}

struct PeriodCase {
  std::int32_t from;
  std::int32_t to;
  int expected;
};

TEST(VerifySignedFile, ValidityPeriod) {
  const std::int32_t now = Now();
  const PeriodCase cases[] = {
      {now - 1000, now + 1000, kVerifyValid},
      {now - 2000, now - 1000, kVerifyExpired},
      {now + 1000, now + 2000, kVerifyNotYetValid},
      // Not yet valid is tested first.
      {now + 1000, now - 1000, kVerifyNotYetValid},
      // Periods are signed: 0xFFFFFFFF is a second before 1970.
      {-1, -1, kVerifyExpired},
      {INT32_MIN, INT32_MAX, kVerifyValid},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(std::to_string(pc.from) + ".." + std::to_string(pc.to));
    SignedFileParts parts;
    parts.validFrom = pc.from;
    parts.validTo = pc.to;
    EXPECT_EQ(Check(parts).result, pc.expected);
  }
}

TEST(VerifySignedFile, RequiredVersion) {
  SignedFileParts parts;
  parts.requiredVersion = 0x0100;
  EXPECT_EQ(Check(parts).result, kVerifyValid);
  parts.requiredVersion = 0x0101;
  // Refused before any digest: the digest would clear AbortFlag.
  SetAbortFlag();
  const Checked c = Check(parts);
  EXPECT_EQ(c.result, kVerifyNeedsNewer);
  EXPECT_TRUE(AbortFlagSet());
  ClearAbortFlag();
  EXPECT_EQ(c.rec.requiredVersion, 0x0101u);
  EXPECT_FALSE(c.original);
  EXPECT_FALSE(c.cert);
}

// An aborted check writes nothing, and its record tells only what was read
// up to the digest: the header and the signature section, none of the
// certificate letter's flags, the name, times or attributes read ahead of it.
TEST(VerifySignedFile, AbortedDigestWritesNothing) {
  for (const char letter : {'U', 'C', 'N'}) {
    SetProgressHook([](std::int64_t, std::int64_t) { SetAbortFlag(); });
    SignedFileParts parts;
    parts.original = std::string(5000, 'x');
    parts.certLetter = letter;
    parts.certData = "data\r\n";
    const Checked c = Check(parts);
    SetProgressHook(nullptr);
    ClearAbortFlag();
    EXPECT_EQ(c.result, kVerifyAborted) << letter;
    EXPECT_FALSE(c.original) << letter;
    EXPECT_FALSE(c.cert) << letter;
    EXPECT_EQ(c.rec.typeFlags, kTypeTextMode) << letter;
    EXPECT_EQ(c.rec.resultFlags, 0u) << letter;
    EXPECT_EQ(c.rec.originalName, "") << letter;
    EXPECT_EQ(c.rec.fileAttributes, kNoAttributes) << letter;
    EXPECT_FALSE(c.rec.lastWriteTime.Recorded()) << letter;
    EXPECT_EQ(c.rec.validFrom, parts.validFrom) << letter;
    EXPECT_EQ(c.rec.certLength, parts.certData.size()) << letter;
  }
}

// The original may be copied while the digest runs: a check that ends
// before the original is due (an abort in the first or a later block, a
// record or certificate header that is found damaged after the digest)
// leaves the output as it was found: absent, empty, or with its old
// contents.
TEST(VerifySignedFile, EarlyEndLeavesTheOutputAsFound) {
  SignedFileParts parts;
  testing::TestRandom random(7);
  const auto bytes = random.Bytes(3u << 20);
  parts.original.assign(bytes.begin(), bytes.end());
  parts.certLetter = 'U';
  parts.certData = "data\r\n";
  const std::string good = MakeSignedFile(parts).bytes;
  // Damaged after the digest: the marker of the original-file record or
  // of the certificate header is gone.
  std::string noRecord = good, noCertHeader = good;
  noRecord[noRecord.rfind("<!-- FNAT==* ") + 4] = 'X';
  noCertHeader[noCertHeader.rfind("==CertBlock==") + 2] = 'X';
  const struct {
    const char* name;
    std::string bytes;
    std::int64_t abortAt;  // the first progress report at or past this aborts; -1 never
    int want;
  } cases[] = {
      {"abort at once", good, 0, kVerifyAborted},
      {"abort later", good, 2 << 20, kVerifyAborted},
      {"no record", noRecord, -1, kVerifyMalformed},
      {"no certificate header", noCertHeader, -1, kVerifyMalformed},
  };
  static std::int64_t abortAt;
  SetProgressHook([](std::int64_t done, std::int64_t) {
    if (abortAt >= 0 && done >= abortAt) SetAbortFlag();
  });
  for (const auto& c : cases) {
    for (const char* found : {"absent", "empty", "old"}) {
      SCOPED_TRACE(std::string(c.name) + ", output " + found);
      const fs::path dir = testing::FreshDir("early-end");
      const fs::path in = dir / "in.sig", out = dir / "orig.out";
      testing::WriteFileBytes(in, c.bytes);
      if (std::string(found) != "absent") testing::WriteFileBytes(out, std::string(found) == "old" ? "old" : "");
      abortAt = c.abortAt;
      SignatureRecord rec;
      EXPECT_EQ(VerifySignedFile(in.string(), out.string(), "", rec), c.want);
      EXPECT_EQ(rec.resultFlags & (kResultOriginalWritten | kResultOriginalNotWritten), 0u);
      if (std::string(found) == "absent") {
        EXPECT_FALSE(fs::exists(out));
      } else {
        EXPECT_EQ(testing::ReadFileBytes(out), std::string(found) == "old" ? "old" : "");
      }
      // Nothing else was left in the folder.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                std::string(found) == "absent" ? 1 : 2);
    }
  }
  SetProgressHook(nullptr);
  ClearAbortFlag();
}

// The outputs an early copy must not take: an existing file with contents is
// replaced, and an original output that is also the certificate output
// (the same name or a link to it) ends holding the original, written after
// the certificate data.
TEST(VerifySignedFile, OutputsWrittenInTheirOrder) {
  SignedFileParts parts;
  parts.original = std::string(70000, 'o');
  parts.certLetter = 'U';
  parts.certData = "certificate data\r\n";
  const fs::path dir = testing::FreshDir("order");
  const fs::path in = dir / "in.sig", out = dir / "orig.out", link = dir / "link.out";
  testing::WriteFileBytes(in, MakeSignedFile(parts).bytes);
  SignatureRecord rec;
  testing::WriteFileBytes(out, std::string(100000, 'x'));
  EXPECT_EQ(VerifySignedFile(in.string(), out.string(), "", rec), kVerifyValid);
  EXPECT_EQ(rec.resultFlags, kResultOriginalWritten);
  EXPECT_EQ(testing::ReadFileBytes(out), parts.original);

  EXPECT_EQ(VerifySignedFile(in.string(), out.string(), out.string(), rec), kVerifyValid);
  EXPECT_EQ(rec.resultFlags, kResultOriginalWritten);
  EXPECT_EQ(testing::ReadFileBytes(out), parts.original);

  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty output" : "no output");
    fs::remove(out);
    fs::remove(link);
    if (empty) {
      testing::WriteFileBytes(out, "");
      fs::create_hard_link(out, link);
    } else {
      fs::create_symlink(out.filename(), link);  // dangling until the original is made
    }
    EXPECT_EQ(VerifySignedFile(in.string(), out.string(), link.string(), rec), kVerifyValid);
    EXPECT_EQ(rec.resultFlags, kResultOriginalWritten);
    EXPECT_EQ(testing::ReadFileBytes(out), parts.original);
  }
}

// Separators before the original-file record: one line end is dropped.
TEST(VerifySignedFile, SeparatorBeforeTheRecord) {
  struct Case {
    std::string separator;
    std::string recoveredTail;  // what the recovered file ends with after the original
  };
  const Case cases[] = {{"\r\n", ""}, {"\n\r", ""}, {"\n", ""}, {"\r", ""}, {"", ""}, {"\r\n\r\n", "\r\n"},
                        {"\n\n", "\n"}, {"\r\r", "\r"}};
  for (const auto& sc : cases) {
    for (char type : {'T', 'A'}) {
      SCOPED_TRACE(::testing::PrintToString(sc.separator) + type);
      SignedFileParts parts;
      parts.original = "no line end at the end";
      parts.separator = sc.separator;
      parts.typeLetter = type;
      const Checked c = Check(parts);
      EXPECT_EQ(c.result, kVerifyValid);
      EXPECT_EQ(c.original, parts.original + sc.recoveredTail);
    }
  }
}

TEST(VerifySignedFile, OriginalNameLength) {
  struct Case {
    std::string name;
    int expected;
  };
  const Case cases[] = {{std::string(260, 'n'), kVerifyValid},
                        {std::string(261, 'n'), kVerifyMalformed},
                        {"", kVerifyMalformed},
                        {"a", kVerifyValid},
                        {"with blanks .txt ", kVerifyValid}};
  for (const auto& nc : cases) {
    SCOPED_TRACE(nc.name.size());
    SignedFileParts parts;
    parts.name = nc.name;
    const Checked c = Check(parts);
    EXPECT_EQ(c.result, nc.expected);
    if (nc.expected == kVerifyValid) {
      EXPECT_EQ(c.rec.originalName, nc.name);
    } else {
      // A malformed record ends the check before the original is written.
      EXPECT_FALSE(c.original);
    }
  }
}

TEST(VerifySignedFile, NameLineEndsAreCut) {
  for (std::string_view le : {"\r\n", "\n", "\r", "\n\r"}) {
    SignedFileParts parts;
    parts.recordOverride = "<!-- FNAT==* name.txt" + std::string(le) +
                           "00000020 50CBC000 01C0DE64 50CBC000 01C0DE64 50CBC000 01C0DE64";
    const Checked c = Check(parts);
    EXPECT_EQ(c.result, kVerifyValid);
    EXPECT_EQ(c.rec.originalName, "name.txt");
    EXPECT_EQ(c.rec.fileAttributes, 0x20u);
  }
}

// Times with both halves 0 and attributes 0xFFFFFFFF were not recorded:
// they are not set, and bit 0x08 says so.
TEST(VerifySignedFile, UnrecordedTimesAndAttributes) {
  struct Case {
    std::uint32_t attributes;
    std::uint64_t creation, access, write;
    bool notRestored;
  };
  const Case cases[] = {
      {0x20, testing::kSampleCreation, testing::kSampleAccess, testing::kSampleWrite, false},
      {0x20, 0, 0, 0, true},
      {0x20, 0, testing::kSampleAccess, testing::kSampleWrite, true},
      {0x20, testing::kSampleCreation, testing::kSampleAccess, 0, true},
      {0xFFFFFFFF, testing::kSampleCreation, testing::kSampleAccess, testing::kSampleWrite, true},
      // Only one half nonzero still counts as recorded.
      {0x20, testing::kSampleCreation & ~0xFFFFFFFFull, testing::kSampleAccess & ~0xFFFFFFFFull,
       testing::kSampleWrite & ~0xFFFFFFFFull, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.attributes) + " " + std::to_string(tc.write));
    SignedFileParts parts;
    parts.attributes = tc.attributes;
    parts.creation = tc.creation;
    parts.lastAccess = tc.access;
    parts.lastWrite = tc.write;
    const Checked c = Check(parts);
    ASSERT_EQ(c.result, kVerifyValid);
    EXPECT_TRUE(c.rec.resultFlags & kResultOriginalWritten);
    EXPECT_EQ((c.rec.resultFlags & kResultAttributesNotRestored) != 0, tc.notRestored);
    ASSERT_TRUE(c.times);
    if (tc.write != 0) {
      EXPECT_EQ(c.times->lastWrite, tc.write);
    } else {
      // Left as the copy made it: now, not the 1601 epoch.
      EXPECT_GT(c.times->lastWrite, testing::kSampleWrite);
    }
    if (tc.access != 0) {
      EXPECT_EQ(c.times->lastAccess, tc.access);
    }
  }
}

// A signature that does not match still yields both outputs.
TEST(VerifySignedFile, MismatchStillWritesTheOutputs) {
  SignedFileParts parts;
  parts.certLetter = 'U';
  parts.certData = "-----Signer Information (Not notarized)-----\r\nName:X\r\n\r\nY\r\n-----End Signer Information-----\r\n";
  const auto made = MakeSignedFile(parts);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"one bit of the original", [](std::string& b) { b[3] ^= 0x01; }},
      {"a word of the certificate data", [&](std::string& b) { b[static_cast<std::size_t>(made.certStart) + 50] = 'Z'; }},
      {"the certificate length",
       [&](std::string& b) { b.replace(static_cast<std::size_t>(made.sigOff) + 23, 8, "00000000"); }},
      {"validFrom", [&](std::string& b) { b[static_cast<std::size_t>(made.validityOff) + 7] ^= 0x01; }},
      {"validTo", [&](std::string& b) { b[static_cast<std::size_t>(made.validityOff) + 16] ^= 0x01; }},
      {"a signature word",
       [&](std::string& b) {
         std::size_t p = b.find("\r\n", static_cast<std::size_t>(made.sigOff)) + 2;
         b[p] = b[p] == '1' ? '2' : '1';
       }},
      {"a key word",
       [&](std::string& b) { b[static_cast<std::size_t>(made.validityOff) - 3] ^= 0x01; }},
  };
  for (const auto& mc : cases) {
    SCOPED_TRACE(mc.what);
    std::string bytes = made.bytes;
    mc.change(bytes);
    ASSERT_NE(bytes, made.bytes);
    const Checked c = CheckBytes(bytes);
    EXPECT_EQ(c.result, kVerifyMismatch);
    EXPECT_TRUE(c.original);
    EXPECT_TRUE(c.rec.resultFlags & kResultOriginalWritten);
  }
  // The tampered original is what comes out, and the certificate data too.
  std::string bytes = made.bytes;
  bytes[3] ^= 0x01;
  const Checked c = CheckBytes(bytes);
  EXPECT_EQ(c.original, bytes.substr(0, parts.original.size()));
  EXPECT_EQ(c.cert, parts.certData);
}

// Only the 5000 bytes at the end are searched, and the last marker there
// counts.
TEST(VerifySignedFile, TailWindow) {
  SignedFileParts parts;
  parts.original = "The text mentions ==SigBlock==T 0200 0000 00000000 \r\n" + std::string(3000, 'x');
  EXPECT_EQ(Check(parts).result, kVerifyValid);  // the later marker; the earlier would ask for 2.0

  SignedFileParts small;
  small.original = "tiny";
  const auto made = MakeSignedFile(small);
  ASSERT_LT(made.bytes.size(), 5000u);
  EXPECT_EQ(CheckBytes(made.bytes).result, kVerifyValid);

  // The signature section pushed out of the last 5000 bytes by white space.
  const std::string longTail = made.bytes + std::string(4000, ' ');
  EXPECT_EQ(CheckBytes(longTail).result, kVerifyValid);
  const std::string tooLong = made.bytes + std::string(5000, ' ');
  EXPECT_EQ(CheckBytes(tooLong).result, kVerifyMalformed);
}

// A small file is read whole into a buffer kept from check to check; what a
// longer file left there after this file's end is none of this file: a
// block cut just after its marker has no type letter, though the file
// before went on with 'T' there.
TEST(VerifySignedFile, SharedBufferHoldsNothingAfterTheFile) {
  SignedFileParts parts;
  parts.typeLetter = 'T';
  const auto made = MakeSignedFile(parts);
  const std::string cut = made.bytes.substr(0, static_cast<std::size_t>(made.sigOff) + 12);
  ASSERT_EQ(cut.substr(cut.size() - 12), "==SigBlock==");
  const fs::path dir = testing::FreshDir("shared-buffer");
  testing::WriteFileBytes(dir / "long.sig", made.bytes);
  testing::WriteFileBytes(dir / "cut.sig", cut);
  std::vector<char> buffer;
  VerifyOptions options;
  options.readBuffer = &buffer;
  SignatureRecord rec;
  ASSERT_EQ(VerifySignedFile((dir / "long.sig").string(), "", "", rec, nullptr, options), kVerifyValid);
  ASSERT_EQ(rec.typeFlags & kTypeTextMode, kTypeTextMode);
  EXPECT_EQ(VerifySignedFile((dir / "cut.sig").string(), "", "", rec, nullptr, options), kVerifyMalformed);
  EXPECT_EQ(rec.typeFlags, 0u);
}

TEST(VerifySignedFile, VisibleTextAfterTheValidityLine) {
  struct Case {
    std::string tail;
    int expected;
  };
  // The validity line takes positions 0 to 16 and its CR LF 17 and 18; the
  // tail follows.
  const Case cases[] = {
      {"-->\r\n", kVerifyValid},
      {"1234567", kVerifyValid},   // last visible at position 25
      {"12345678", kVerifyMalformed},  // position 26, the 27th character
      {"-->" + std::string(3000, ' ') + "\t\n\v\f\r", kVerifyValid},
      {"-->   \xA0", kVerifyValid},
      {"-->       \xA0", kVerifyMalformed},  // 0xA0 is not white space
      {"-->       \t", kVerifyValid},
      {std::string("-->       \0", 11), kVerifyMalformed},
      {"", kVerifyValid},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.tail));
    SignedFileParts parts;
    parts.tail = tc.tail;
    EXPECT_EQ(Check(parts).result, tc.expected);
  }
}

// Text mode survives line-end conversion of the whole file, certificate
// data included, while the data grows by less than the search slack.
TEST(VerifySignedFile, TextModeAfterLineEndConversion) {
  SignedFileParts parts;
  parts.original = "Line one\r\nLine two\r\n\r\nLine four\r\n";
  parts.certLetter = 'U';
  parts.certData = testing::MakeSignerInfoBlock("Jane", "Works\r\nStreet");
  const auto made = MakeSignedFile(parts);
  const Checked lf = CheckBytes(ReplaceAll(made.bytes, "\r\n", "\n"));
  EXPECT_EQ(lf.result, kVerifyValid);
  EXPECT_EQ(lf.original, ReplaceAll(parts.original, "\r\n", "\n"));
  EXPECT_EQ(lf.cert, ReplaceAll(parts.certData, "\r\n", "\n"));
  EXPECT_EQ(lf.rec.originalName, "hello.txt");

  // Signed with LF line ends, converted to CR LF: the data grows by one byte
  // a line.
  auto grown = [&](int lines) {
    SignedFileParts p = parts;
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line\n";
    p.certData = testing::MakeSignerInfoBlock("Jane", text, "\n");
    const auto m = MakeSignedFile(p);
    return CheckBytes(ReplaceAll(ReplaceAll(m.bytes, "\r\n", "\n"), "\n", "\r\n")).result;
  };
  EXPECT_EQ(grown(500), kVerifyValid);
  EXPECT_EQ(grown(1200), kVerifyMalformed);

  // Binary mode has no such slack: the converted file does not match.
  SignedFileParts binary = parts;
  binary.typeLetter = 'A';
  const auto mb = MakeSignedFile(binary);
  EXPECT_NE(CheckBytes(ReplaceAll(mb.bytes, "\r\n", "\n")).result, kVerifyValid);
}

// Certificate data signed with LF line ends and converted to CR LF grows by
// one byte a line. Up to 1000 bytes of growth both the certificate header
// and the original-file record before it are still found; the header's
// marker lies two bytes into it, so the search that starts 1000 bytes early
// reaches back 1002 bytes and no further.
TEST(VerifySignedFile, TextModeCertificateDataGrowth) {
  struct Case {
    int growth;
    int expected;
  };
  const Case cases[] = {{0, kVerifyValid},   {1, kVerifyValid},    {900, kVerifyValid},
                        {999, kVerifyValid}, {1000, kVerifyValid}, {1002, kVerifyValid},
                        {1003, kVerifyMalformed}, {1500, kVerifyMalformed}};
  for (const auto& gc : cases) {
    SCOPED_TRACE(gc.growth);
    for (const std::string& name : {std::string("n.txt"), std::string(260, 'n')}) {
      SignedFileParts parts;
      parts.original = "Line one\r\nLine two\r\n";
      parts.name = name;
      parts.certLetter = 'C';
      std::string lf;
      for (int i = 0; i < gc.growth; ++i) lf += "x\n";
      parts.certData = lf;
      const auto made = MakeSignedFile(parts);
      const std::string crlf = ReplaceAll(lf, "\n", "\r\n");
      std::string bytes = made.bytes;
      bytes.replace(static_cast<std::size_t>(made.certStart), lf.size(), crlf);
      const Checked c = CheckBytes(bytes);
      EXPECT_EQ(c.result, gc.expected);
      if (gc.expected == kVerifyValid) {
        EXPECT_EQ(c.original, parts.original);
        EXPECT_EQ(c.cert, crlf);
        EXPECT_EQ(c.rec.originalName, name);
      }
    }
  }
}

// A text-mode file converted to any of the four line-end styles keeps
// verifying, and its signer information or notary certificate still reads
// as written: the block, the certificate and the signer information parsers
// all take CR LF, LF CR, LF and CR alike.
TEST(VerifySignedFile, EveryLineEndStyle) {
  SignedFileParts info;
  info.original = "Line one\r\nLine two\r\n";
  info.certLetter = 'U';
  info.certData = testing::MakeSignerInfoBlock("Jane Q. Signer", "Works\r\n\r\nStreet 1");
  SignedFileParts notarized = info;
  notarized.certLetter = 'C';
  testing::CertificateParts cp;
  cp.subjectKey = testing::TestKey::Fixed(0).n;
  notarized.certData = testing::MakeCertificate(cp);
  for (std::string_view style : {"\r\n", "\n\r", "\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(style)));
    for (const SignedFileParts* parts : {&info, &notarized}) {
      const Checked c = CheckBytes(ReplaceAll(MakeSignedFile(*parts).bytes, "\r\n", style));
      ASSERT_EQ(c.result, kVerifyValid);
      EXPECT_EQ(c.original, ReplaceAll(parts->original, "\r\n", style));
      EXPECT_EQ(c.rec.originalName, "hello.txt");
      EXPECT_EQ(c.rec.fileAttributes, 0x20u);
      const auto untrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
      const CheckOutcome o = ClassifyOutcome(c.result, (c.dir / "cert.out").string(), c.rec, untrusted);
      // From the data itself, the same outcome.
      ASSERT_TRUE(c.cert);
      const CheckOutcome m = ClassifyOutcomeOfData(c.result, *c.cert, c.rec, untrusted);
      EXPECT_EQ(m.report, o.report);
      EXPECT_EQ(m.signer.name, o.signer.name);
      EXPECT_EQ(m.signer.text, o.signer.text);
      EXPECT_EQ(m.signerName, o.signerName);
      EXPECT_EQ(m.validCount, o.validCount);
      ASSERT_EQ(m.certificates.size(), o.certificates.size());
      for (std::size_t i = 0; i < m.certificates.size(); ++i) {
        EXPECT_EQ(m.certificates[i].certificate.certificateText, o.certificates[i].certificate.certificateText);
      }
      if (parts == &info) {
        EXPECT_EQ(o.report, OutcomeReport::SignerReport);
        EXPECT_EQ(o.signer.name, "Jane Q. Signer");
        EXPECT_EQ(o.signer.text, "Works\r\n\r\nStreet 1");
      } else {
        EXPECT_EQ(o.report, OutcomeReport::NotarizedReport);
        EXPECT_EQ(o.validCount, 1);
        ASSERT_EQ(o.certificates.size(), 1u);
        EXPECT_EQ(o.signerName, "Jane Q. Signer");
        EXPECT_EQ(o.certificates[0].certificate.issuedBy, "First Notary Service");
        EXPECT_EQ(o.certificates[0].certificate.certificateText,
                  "This certifies key <SIGNATUREID>\r\nserial <SERIALNUM> issued <ISSUEDATE>\r\n");
      }
    }
  }
}

// The recovered original is the original byte for byte, whatever its size
// against the copy's blocks (1 MiB), the digest's (2000 bytes) and the
// kernel's, in both digest modes.
TEST(VerifySignedFile, RecoveredOriginalAtEveryBlockBoundary) {
  const std::size_t sizes[] = {0,         1,         15,        16,          17,          31,
                               32,        33,        1999,      2000,        2001,        64 * 1024 - 1,
                               64 * 1024, 64 * 1024 + 1, (1u << 20) - 1, 1u << 20, (1u << 20) + 1};
  for (const char type : {'A', 'T'}) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::string(1, type) + std::to_string(size));
      SignedFileParts parts;
      parts.typeLetter = type;
      testing::TestRandom random(size);
      const auto bytes = random.Bytes(size);
      parts.original.assign(bytes.begin(), bytes.end());
      parts.separator = "\r\n";
      parts.certLetter = 'U';
      parts.certData = testing::MakeSignerInfoBlock("Jane", "Works");
      const Checked c = Check(parts);
      EXPECT_EQ(c.result, kVerifyValid);
      EXPECT_EQ(c.rec.resultFlags, kResultOriginalWritten);
      ASSERT_TRUE(c.original);
      EXPECT_EQ(c.original->size(), size);
      EXPECT_TRUE(*c.original == parts.original);
      EXPECT_EQ(c.cert, parts.certData);
    }
  }
}

// Certificate data is kept in memory up to its limit; longer data goes to
// the certificate file, as without memory.
TEST(VerifySignedFile, CertificateDataBeyondTheMemoryLimitGoesToTheFile) {
  for (const std::size_t size : {kCertificateDataInMemory, kCertificateDataInMemory + 1}) {
    SCOPED_TRACE(size);
    SignedFileParts parts;
    parts.typeLetter = 'A';
    parts.certLetter = 'C';
    parts.certData = std::string(size - 2, 'c') + "\r\n";
    const fs::path dir = testing::FreshDir("long-cert");
    testing::WriteFileBytes(dir / "in.sig", MakeSignedFile(parts).bytes);
    CertificateMemory memory;
    memory.data = "stale";
    VerifyOptions options;
    options.certificateMemory = &memory;
    SignatureRecord rec;
    ASSERT_EQ(VerifySignedFile((dir / "in.sig").string(), "", (dir / "cert.out").string(), rec, nullptr, options),
              kVerifyValid);
    const bool inMemory = size <= kCertificateDataInMemory;
    EXPECT_EQ(memory.used, inMemory);
    EXPECT_EQ(fs::exists(dir / "cert.out"), !inMemory);
    EXPECT_TRUE(inMemory ? memory.data == parts.certData
                         : memory.data.empty() && testing::ReadFileBytes(dir / "cert.out") == parts.certData);
  }
}

TEST(VerifySignedFile, EmptyOutputPathsWriteNothing) {
  SignedFileParts parts;
  parts.certLetter = 'C';
  parts.certData = "x\r\n";
  const Checked c = CheckBytes(MakeSignedFile(parts).bytes, false);
  EXPECT_EQ(c.result, kVerifyValid);
  EXPECT_EQ(c.rec.resultFlags, 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(c.dir), fs::directory_iterator()), 1);

  // No original path: the certificate data alone is written, and no
  // original anywhere.
  const fs::path dir = testing::FreshDir("no-original");
  testing::WriteFileBytes(dir / "in.sig", MakeSignedFile(parts).bytes);
  SignatureRecord rec;
  EXPECT_EQ(VerifySignedFile((dir / "in.sig").string(), "", (dir / "cert.out").string(), rec), kVerifyValid);
  EXPECT_EQ(rec.resultFlags, 0u);
  EXPECT_EQ(testing::ReadFileBytes(dir / "cert.out"), parts.certData);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(VerifySignedFile, OutputsThatCannotBeWritten) {
  SignedFileParts parts;
  parts.certLetter = 'C';
  parts.certData = "x\r\n";
  const fs::path dir = testing::FreshDir("unwritable");
  const fs::path in = dir / "in.sig";
  testing::WriteFileBytes(in, MakeSignedFile(parts).bytes);
  SignatureRecord rec;
  const std::string missing = (dir / "no such folder" / "out").string();
  EXPECT_EQ(VerifySignedFile(in.string(), missing, missing, rec), kVerifyValid);
  EXPECT_EQ(rec.resultFlags, kResultCertificateNotWritten | kResultOriginalNotWritten);
  // A folder in place of the output.
  fs::create_directories(dir / "folder");
  EXPECT_EQ(VerifySignedFile(in.string(), (dir / "folder").string(), "", rec), kVerifyValid);
  EXPECT_EQ(rec.resultFlags, kResultOriginalNotWritten);
}

// The reason of each output's failure goes to the caller that asks for it.
TEST(VerifySignedFile, WhyAnOutputFailed) {
  SignedFileParts parts;
  parts.certLetter = 'C';
  parts.certData = "x\r\n";
  const fs::path dir = testing::FreshDir("why");
  const fs::path in = dir / "in.sig";
  testing::WriteFileBytes(in, MakeSignedFile(parts).bytes);
  fs::create_directories(dir / "folder");
  const std::string missing = (dir / "no such folder" / "out").string();
  const bool haveFull = fs::exists("/dev/full");
  const struct {
    const char* name;
    std::string original, cert;
    std::uint32_t flags;
    OutputErrors want;
  } cases[] = {
      {"written", (dir / "o").string(), (dir / "c").string(), kResultOriginalWritten, {}},
      {"no folder", missing, missing, kResultCertificateNotWritten | kResultOriginalNotWritten, {ENOENT, ENOENT, 0}},
      {"a folder", (dir / "folder").string(), (dir / "folder").string(),
       kResultCertificateNotWritten | kResultOriginalNotWritten, {EISDIR, EISDIR, 0}},
      {"a full device", "", haveFull ? "/dev/full" : "", haveFull ? kResultCertificateNotWritten : 0u,
       {haveFull ? ENOSPC : 0, 0, 0}},
      {"onto itself", in.string(), "", kResultOriginalNotWritten, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignatureRecord rec;
    OutputErrors errors{-1, -1, -1};
    EXPECT_EQ(VerifySignedFile(in.string(), c.original, c.cert, rec, &errors), kVerifyValid);
    EXPECT_EQ(rec.resultFlags, c.flags);
    EXPECT_EQ(errors.certificate, c.want.certificate);
    EXPECT_EQ(errors.original, c.want.original);
    EXPECT_EQ(errors.attributes, c.want.attributes);
  }
  // Times not recorded: the attributes bit, but no failing call behind it.
  parts.lastWrite = 0;
  testing::WriteFileBytes(in, MakeSignedFile(parts).bytes);
  SignatureRecord rec;
  OutputErrors errors;
  EXPECT_EQ(VerifySignedFile(in.string(), (dir / "o").string(), "", rec, &errors), kVerifyValid);
  EXPECT_EQ(rec.resultFlags, kResultOriginalWritten | kResultAttributesNotRestored);
  EXPECT_EQ(errors.attributes, 0);
}

// An output path that names the signed file itself is refused: truncating
// it would destroy the file being checked.
TEST(VerifySignedFile, OutputOntoTheSignedFileItself) {
  SignedFileParts parts;
  parts.certLetter = 'U';
  parts.certData = "x\r\n";
  const std::string bytes = MakeSignedFile(parts).bytes;
  const fs::path dir = testing::FreshDir("self");
  const fs::path in = dir / "in.sig";
  testing::WriteFileBytes(in, bytes);
  fs::create_hard_link(in, dir / "link.sig");
  for (const fs::path& out : {in, dir / "link.sig", dir / "." / "in.sig"}) {
    SignatureRecord rec;
    EXPECT_EQ(VerifySignedFile(in.string(), out.string(), "", rec), kVerifyValid);
    EXPECT_EQ(rec.resultFlags, kResultOriginalNotWritten);
    EXPECT_EQ(VerifySignedFile(in.string(), "", out.string(), rec), kVerifyValid);
    EXPECT_EQ(rec.resultFlags, kResultCertificateNotWritten);
    EXPECT_EQ(testing::ReadFileBytes(in), bytes);
  }
}

// Malformed and truncated blocks all end in a result code.
TEST(VerifySignedFile, MalformedBlocks) {
  SignedFileParts parts;
  parts.certLetter = 'U';
  parts.certData = testing::MakeSignerInfoBlock("Jane", "Works");
  const auto made = MakeSignedFile(parts);
  const std::string& good = made.bytes;
  const auto sig = static_cast<std::size_t>(made.sigOff);
  const auto val = static_cast<std::size_t>(made.validityOff);
  const std::size_t firstWord = good.find("\r\n", sig) + 2;
  const std::size_t keyWord = good.find("\r\n", firstWord + 3 * 73) + 2;  // word 0 of the key
  auto replaced = [&](std::size_t at, std::size_t n, std::string_view with) {
    std::string b = good;
    b.replace(at, n, with);
    return b;
  };
  auto withoutAll = [&](std::string_view marker) { return ReplaceAll(good, marker, "=-=-=-=-=-=-="); };
  struct Case {
    const char* what;
    std::string bytes;
    int expected;
  };
  std::vector<Case> cases = {
      {"empty file", "", kVerifyNothingRead},
      {"only the marker", "==SigBlock==", kVerifyMalformed},
      {"marker and letter", "==SigBlock==T", kVerifyMalformed},
      {"header without line end", "==SigBlock==T 0100 0000 00000000 ", kVerifyMalformed},
      {"header and line end", "==SigBlock==T 0100 0000 00000000 \r\n", kVerifyMalformed},
      {"two header words", replaced(sig + 13, 20, " 0100 0000          "), kVerifyMalformed},
      {"non-hex header word", replaced(sig + 23, 8, "G0000000"), kVerifyMalformed},
      {"no signature marker", withoutAll("==SigBlock=="), kVerifyMalformed},
      {"no certificate marker (text mode)", withoutAll("==CertBlock=="), kVerifyMalformed},
      {"no original-file marker", withoutAll("<!-- FNAT==* "), kVerifyMalformed},
      {"non-hex signature word", replaced(firstWord, 8, "ZZZZZZZZ"), kVerifyMalformed},
      {"non-hex key word", replaced(keyWord, 8, "ZZZZZZZZ"), kVerifyMalformed},
      {"9-digit signature word", replaced(firstWord, 8, "0" + good.substr(firstWord, 8)), kVerifyMalformed},
      {"9-digit key word", replaced(keyWord, 8, "0" + good.substr(keyWord, 8)), kVerifyMalformed},
      {"9-digit validFrom", replaced(val, 8, "0" + good.substr(val, 8)), kVerifyMalformed},
      {"9-digit validTo", replaced(val + 9, 8, "0" + good.substr(val + 9, 8)), kVerifyMalformed},
      {"non-hex validTo", replaced(val + 9, 8, "--------"), kVerifyMalformed},
      {"one validity word", replaced(val + 8, 9, ""), kVerifyMalformed},
      {"a word line without its LF", replaced(firstWord + 7 * 9 + 8, 2, " "), kVerifyMalformed},
      {"six attribute words", ReplaceAll(good, " 01C0DFF6\r\n", "\r\n"), kVerifyMalformed},
      {"no name line end", ReplaceAll(good, "hello.txt\r\n", "hello.txt "), kVerifyMalformed},
  };
  // A huge certLength, signed as it stands: in binary mode the header would
  // lie before the start of the file, a damaged block; text mode searches
  // from the start.
  for (char type : {'A', 'T'}) {
    for (std::uint32_t len : {0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<std::uint32_t>(made.sigOff) - 5}) {
      SignedFileParts p = parts;
      p.typeLetter = type;
      p.certLength = len;
      const auto m = MakeSignedFile(p);
      cases.push_back({"huge certLength", m.bytes, type == 'A' ? kVerifyMalformed : kVerifyValid});
    }
  }
  for (const auto& mc : cases) {
    SCOPED_TRACE(mc.what);
    EXPECT_EQ(CheckBytes(mc.bytes).result, mc.expected);
  }
}

// Cut at every point: before the validity line is complete the block is
// malformed or (a validity word cut short) does not match; after it, the
// file still verifies, because the tail is not covered.
TEST(VerifySignedFile, TruncatedAtEveryPoint) {
  for (char type : {'T', 'A'}) {
    SignedFileParts parts;
    parts.original = "short";
    parts.typeLetter = type;
    parts.certLetter = 'C';
    parts.certData = "certificate data\r\n";
    const auto made = MakeSignedFile(parts);
    const auto complete = static_cast<std::size_t>(made.validityOff) + 17;
    std::set<int> seen;
    for (std::size_t cut = 0; cut < made.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(1, type) + " cut at " + std::to_string(cut));
      const int r = CheckBytes(made.bytes.substr(0, cut), cut % 7 == 0).result;
      seen.insert(r);
      if (cut == 0) {
        EXPECT_EQ(r, kVerifyNothingRead);
      } else if (cut < complete) {
        EXPECT_TRUE(r == kVerifyMalformed || r == kVerifyMismatch) << r;
      } else {
        EXPECT_EQ(r, kVerifyValid);
      }
    }
    EXPECT_TRUE(seen.count(kVerifyMismatch));  // a validity word cut short
  }
}

// After a read-only original, the output path holds a read-only file; the
// next check into the same outputs must still write its original. Root
// ignores permission bits, so the check runs in a child that honours them.
TEST(VerifySignedFileDeathTest, ReadOnlyOriginalThenSecondCheckIntoTheSameOutputs) {
  GTEST_FLAG_SET(death_test_style, "fast");
  SignedFileParts first;
  first.attributes = 0x21;
  first.original = "first original";
  SignedFileParts second;
  second.original = "second original, longer than the first";
  const fs::path dir = testing::FreshDir("readonly");
  testing::WriteFileBytes(dir / "a.sig", MakeSignedFile(first).bytes);
  testing::WriteFileBytes(dir / "b.sig", MakeSignedFile(second).bytes);
  const std::string out = (dir / "orig.out").string(), cert = (dir / "cert.out").string();
  auto scenario = [&]() {
    if (!testing::HonourFilePermissions()) std::_Exit(10);
    SignatureRecord rec;
    if (VerifySignedFile((dir / "a.sig").string(), out, cert, rec) != kVerifyValid) std::_Exit(11);
    if (rec.resultFlags != (kResultNoCertificateData | kResultOriginalWritten)) std::_Exit(12);
    auto attrs = platform::GetFileAttributes(out);
    if (!attrs || !(*attrs & platform::kAttrReadOnly)) std::_Exit(13);
    // The same file again, then another one.
    for (const char* name : {"a.sig", "b.sig"}) {
      if (VerifySignedFile((dir / name).string(), out, cert, rec) != kVerifyValid) std::_Exit(14);
      if (!(rec.resultFlags & kResultOriginalWritten) || (rec.resultFlags & kResultOriginalNotWritten)) std::_Exit(15);
    }
    if (testing::ReadFileBytes(out) != "second original, longer than the first") std::_Exit(16);
    attrs = platform::GetFileAttributes(out);
    if (!attrs || (*attrs & platform::kAttrReadOnly)) std::_Exit(17);
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Offsets are 64-bit: an original of more than 2 GiB is checked and
// recovered like any other.
TEST(VerifySignedFile, FileBeyondTwoGigabytes) {
  const fs::path dir = testing::FreshDir("large");
  const auto space = fs::space(dir);
  if (space.available < (std::uintmax_t{6} << 30)) GTEST_SKIP() << "needs 6 GiB of free disk space";
  SignedFileParts parts;
  parts.typeLetter = 'A';
  parts.original = "end of the large original";
  parts.certLetter = 'C';
  parts.certData = "data\r\n";
  const std::int64_t zeros = (std::int64_t{1} << 31) + 12345;
  const std::string in = (dir / "large.sig").string(), out = (dir / "orig.out").string(),
                    cert = (dir / "cert.out").string();
  const std::int64_t size = testing::WriteZeroPrefixedSignedFile(in, zeros, parts);
  ASSERT_GT(size, zeros);
  SignatureRecord rec;
  const int r = VerifySignedFile(in, out, cert, rec);
  fs::remove(in);
  EXPECT_EQ(r, kVerifyValid);
  EXPECT_EQ(rec.resultFlags, kResultOriginalWritten);
  EXPECT_EQ(testing::ReadFileBytes(cert), "data\r\n");
  ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(out)), zeros + static_cast<std::int64_t>(parts.original.size()));
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(platform::SeekStream(f, zeros - 2));
  char buf[64] = {};
  const std::size_t got = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  fs::remove(out);
  EXPECT_EQ(std::string(buf, got), std::string(2, '\0') + parts.original);
}

}  // namespace
}  // namespace qlx
