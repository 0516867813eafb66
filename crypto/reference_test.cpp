// Agreement with an independent signer: the signature and key words of each
// reference file recover a message that holds the digest of the covered
// bytes, computed here in the file's mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/digest.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

// Checks signed reference files end to end. The manifest text is cut into cases, and each named
// file is read whole and searched for its signature block. The block supplies the covered length,
// the digest mode, the signature and the modulus; the file is then digested over that length, and
// the message recovered from the signature is compared with the digest and with the block's and
// manifest's numbers. A file without a readable block must instead carry result -100.
struct ManifestCase {
  std::string file;
  long long result = 0;
  std::optional<long long> signedOn, serialNumber;
};

// The manifest is a flat JSON list of case objects; this reads the few
// fields needed here.
std::optional<long long> NumberField(const std::string& object, const std::string& name) {
  // The colon must follow the name directly, so callers pass text with the blanks already removed.
  const std::string key = "\"" + name + "\":";
  std::size_t at = object.find(key);
  if (at == std::string::npos) return std::nullopt;
  // Parsing stops at the first character after the digits; a value that is not a number gives 0,
  // not nullopt.
  return std::strtoll(object.c_str() + at + key.size(), nullptr, 10);
}

std::vector<ManifestCase> ReadManifest(const std::string& json) {
  std::vector<ManifestCase> cases;
  // Without a "cases" key both searches give npos, the loop never runs, and the empty list fails
  // the test's first assertion.
  std::size_t at = json.find("\"cases\"");
  int depth = 0;
  bool inString = false;
  std::size_t start = 0;
  for (std::size_t i = json.find('[', at); i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string. Braces and brackets inside
      // strings never reach the depth count.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' && depth++ == 0) start = i;
    else if (c == '}' && --depth == 0) {
      // Depth is back at 0 here, so nested objects stay part of their case's text.
      std::string object = json.substr(start, i - start + 1);
      // Remove blanks outside strings' contents enough for "name": value.
      std::string compact;
      for (char ch : object)
        if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') compact += ch;
      ManifestCase mc;
      const std::string fileKey = "\"file\":\"";
      std::size_t f = compact.find(fileKey);
      if (f == std::string::npos) continue;
      // With {"file":"a.bin"}, f is 1 and the key is 8 long; the value starts at 9, its closing
      // quote is at 14, and 14 - 1 - 8 gives 5 characters.
      mc.file = compact.substr(f + fileKey.size(), compact.find('"', f + fileKey.size()) - f - fileKey.size());
      mc.result = NumberField(compact, "result").value_or(0);
      mc.signedOn = NumberField(compact, "signedOn");
      mc.serialNumber = NumberField(compact, "serialNumber");
      cases.push_back(mc);
    } else if (c == ']' && depth == 0) {
      break;
    }
  }
  return cases;
}

struct Block {
  std::int64_t coveredBytes = 0;
  bool textMode = false;
  BigNum signature{}, modulus{};
  std::uint32_t validFrom = 0, validTo = 0;
};

// The signature section: the last "==SigBlock==" of the last 5000 bytes,
// its type letter, the header line, then 32 signature words, 32 key words
// and the validity line.
std::optional<Block> ReadBlock(const std::string& bytes) {
  // In a 6000-byte file the window starts at 1000, so a marker at 999 is rejected.
  const std::size_t windowStart = bytes.size() > 5000 ? bytes.size() - 5000 : 0;
  const std::size_t sig = bytes.rfind("==SigBlock==");
  if (sig == std::string::npos || sig < windowStart) return std::nullopt;
  Block b;
  const char letter = bytes[sig + 12];
  b.textMode = letter == 'T' || letter == 'S';
  // The marker's 12 bytes, the type letter and 20 more header bytes are themselves covered: a
  // marker at 1000 gives 1033.
  b.coveredBytes = static_cast<std::int64_t>(sig) + 33;
  std::size_t pos = bytes.find_first_of("\r\n", sig + 33);
  if (pos == std::string::npos) return std::nullopt;
  const std::string rest = bytes.substr(pos);
  const char* p = rest.c_str();
  // Reads one hexadecimal word and moves p past it. strtoul skips leading white space, line ends
  // included, so words may be spread over lines; no digits means failure.
  auto word = [&](std::uint32_t* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 16);
    if (end == p) return false;
    *out = static_cast<std::uint32_t>(v);
    p = end;
    return true;
  };
  // Words come least significant first, as BigNum stores them.
  for (auto& w : b.signature.w)
    if (!word(&w)) return std::nullopt;
  for (auto& w : b.modulus.w)
    if (!word(&w)) return std::nullopt;
  if (!word(&b.validFrom) || !word(&b.validTo)) return std::nullopt;
  return b;
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t BigEndianAt(const unsigned char* m) {
  return static_cast<std::uint32_t>(m[0]) << 24 | static_cast<std::uint32_t>(m[1]) << 16 |
         static_cast<std::uint32_t>(m[2]) << 8 | m[3];
}

TEST(ReferenceSignatures, RecoverTheDigestOfTheCoveredBytes) {
  const auto dir = qlx::testing::ReferenceDir();
  if (!dir) GTEST_SKIP() << "reference folder with manifest.json not found (QLX_REFERENCE_DIR); skipping";
  const std::vector<ManifestCase> cases = ReadManifest(qlx::testing::ReadFileBytes(*dir / "manifest.json"));
  ASSERT_FALSE(cases.empty()) << "no cases in the manifest";
  int withBlock = 0;
  for (const ManifestCase& mc : cases) {
    SCOPED_TRACE(mc.file);
    const std::filesystem::path path = *dir / mc.file;
    const std::string bytes = qlx::testing::ReadFileBytes(path);
    const std::optional<Block> block = ReadBlock(bytes);
    if (!block) {
      EXPECT_EQ(mc.result, -100) << "no readable signature block";
      continue;
    }
    ++withBlock;

    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char digest[16];
    const std::int64_t n = DigestFile(f, digest, block->coveredBytes, block->textMode ? kDigestTextMode : 0);
    // Closed before the assertion, which would leave the test early.
    std::fclose(f);
    ASSERT_EQ(n, block->coveredBytes);

    int bits = 0;
    unsigned char message[64];
    ASSERT_EQ(PublicOperation(block->modulus, block->signature, &bits, message), 0);
    EXPECT_EQ(bits, 256);
    // The 32 message bytes are the digest (0 to 15), then four big-endian words at 16, 20, 24 and
    // 28.
    const bool digestMatches = std::memcmp(message, digest, 16) == 0;
    // Only the tampered case (one data bit changed after signing) differs.
    EXPECT_EQ(digestMatches, mc.result != 500);
    EXPECT_EQ(BigEndianAt(message + 16), block->validFrom);
    EXPECT_EQ(BigEndianAt(message + 20), block->validTo);
    if (mc.signedOn) {
      EXPECT_EQ(BigEndianAt(message + 24), static_cast<std::uint32_t>(*mc.signedOn));
    }
    if (mc.serialNumber) {
      EXPECT_EQ(BigEndianAt(message + 28), static_cast<std::uint32_t>(*mc.serialNumber));
    }
  }
  // Keeps the test from passing when hardly any file had a readable block.
  EXPECT_GE(withBlock, 9);
}

}  // namespace
}  // namespace qlx
