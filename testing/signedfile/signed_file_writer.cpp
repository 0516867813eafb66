#include "testing/signedfile/signed_file_writer.h"

#include <cstdio>
#include <vector>

#include "crypto/md5.h"
#include "platform/file_io.h"

namespace qlx::testing {
namespace {

std::string Format(const char* pattern, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

void PutBE(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

const TestKey& KeyOf(const SignedFileParts& parts) { return parts.key ? *parts.key : TestKey::Fixed(0); }

// Everything the digest covers: from the original up to the blank after
// certLength.
std::string CoveredBytes(const SignedFileParts& parts, std::string* headerLineRest) {
  std::string s = parts.separator;
  s += parts.recordOverride ? *parts.recordOverride
                            : OriginalFileRecord(parts.name, parts.attributes, parts.creation, parts.lastAccess,
                                                 parts.lastWrite);
  s += CertificateHeader(parts.certLetter);
  s += parts.certData;
  const std::uint32_t certLength = parts.certLength ? *parts.certLength : static_cast<std::uint32_t>(parts.certData.size());
  const std::string header = SignatureHeader(parts.typeLetter, parts.requiredVersion, parts.headerWord2, certLength);
  // The header's covered part ends with the blank after certLength (33
  // bytes); its line end is not covered.
  s += header.substr(0, 33);
  *headerLineRest = header.substr(33);
  return s;
}

}  // namespace

std::string HexWord(std::uint32_t v) { return Format("%08X", v, 0, 0); }

std::string WordLines(const BigNum& n, std::string_view lineEnd) {
  std::string s;
  for (int i = 0; i < kBigNumWords; ++i) {
    s += HexWord(n.w[i]);
    if (i % 8 == 7) {
      s += lineEnd;
    } else {
      s += ' ';
    }
  }
  return s;
}

std::string OriginalFileRecord(std::string_view name, std::uint32_t attributes, std::uint64_t creation,
                               std::uint64_t lastAccess, std::uint64_t lastWrite) {
  std::string s = "<!-- FNAT==* ";
  s += name;
  s += "\r\n";
  s += HexWord(attributes);
  for (std::uint64_t t : {creation, lastAccess, lastWrite}) {
    s += ' ' + HexWord(static_cast<std::uint32_t>(t));
    s += ' ' + HexWord(static_cast<std::uint32_t>(t >> 32));
  }
  return s;
}

std::string CertificateHeader(char letter) {
  std::string s = "\r\n==CertBlock==";
  s += letter;
  s += "\r\n";
  return s;
}

std::string SignatureHeader(char type, std::uint32_t requiredVersion, std::uint32_t headerWord2,
                            std::uint32_t certLength) {
  std::string s = "==SigBlock==";
  s += type;
  s += Format(" %04X %04X %08X \r\n", requiredVersion, headerWord2, certLength);
  return s;
}

std::string ValidityLine(std::int32_t from, std::int32_t to) {
  return Format("%08X %08X\r\n", static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), 0);
}

std::string CanonicalText(std::string_view bytes) {
  std::string out;
  bool inRun = false;
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
      inRun = false;
    } else if (!inRun) {
      out.push_back(' ');
      inRun = true;
    }
  }
  if (!inRun) out.push_back(' ');
  return out;
}

std::array<unsigned char, 16> BlockDigest(std::string_view bytes, bool textMode) {
  std::array<unsigned char, 16> d{};
  if (textMode) {
    const std::string canon = CanonicalText(bytes);
    Md5Digest(canon.data(), canon.size(), d.data());
  } else {
    Md5Digest(bytes.data(), bytes.size(), d.data());
  }
  return d;
}

std::array<unsigned char, 32> SignedMessage(const std::array<unsigned char, 16>& digest, std::uint32_t w16,
                                            std::uint32_t w20, std::uint32_t w24, std::uint32_t w28) {
  std::array<unsigned char, 32> m{};
  for (int i = 0; i < 16; ++i) m[i] = digest[i];
  PutBE(m.data() + 16, w16);
  PutBE(m.data() + 20, w20);
  PutBE(m.data() + 24, w24);
  PutBE(m.data() + 28, w28);
  return m;
}

std::string SignatureSection(const SignedFileParts& parts, const std::array<unsigned char, 16>& digest,
                             BigNum* signatureOut) {
  const TestKey& key = KeyOf(parts);
  const auto message = SignedMessage(digest, static_cast<std::uint32_t>(parts.validFrom),
                                     static_cast<std::uint32_t>(parts.validTo), parts.signedOn, parts.serialNumber);
  const BigNum sig = key.Sign(message.data());
  if (signatureOut) *signatureOut = sig;
  return WordLines(sig) + WordLines(key.n) + ValidityLine(parts.validFrom, parts.validTo) + parts.tail;
}

SignedFile MakeSignedFile(const SignedFileParts& parts) {
  SignedFile out;
  std::string headerRest;
  const std::string covered = parts.original + CoveredBytes(parts, &headerRest);
  const bool text = parts.typeLetter == 'T' || parts.typeLetter == 'S';
  const auto digest = BlockDigest(covered, text);
  out.sigOff = static_cast<std::int64_t>(covered.size()) - 33;
  out.certStart = out.sigOff - static_cast<std::int64_t>(parts.certData.size());
  out.bytes = covered + headerRest;
  const std::string section = SignatureSection(parts, digest, &out.signature);
  out.validityOff = static_cast<std::int64_t>(out.bytes.size() + section.size() - parts.tail.size()) - 19;
  out.bytes += section;
  out.original = parts.original;
  out.modulus = KeyOf(parts).n;
  return out;
}

std::int64_t WriteZeroPrefixedSignedFile(const std::string& path, std::int64_t zeroBytes,
                                         const SignedFileParts& parts) {
  std::string headerRest;
  const std::string rest = parts.original + CoveredBytes(parts, &headerRest);
  Md5 md5;
  std::vector<char> zeros(1 << 20, 0);
  for (std::int64_t left = zeroBytes; left > 0;) {
    const auto n = static_cast<std::size_t>(left < static_cast<std::int64_t>(zeros.size()) ? left : zeros.size());
    md5.Update(zeros.data(), n);
    left -= static_cast<std::int64_t>(n);
  }
  md5.Update(rest.data(), rest.size());
  std::array<unsigned char, 16> digest{};
  md5.Final(digest.data());
  const std::string tailBytes = rest + headerRest + SignatureSection(parts, digest);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  bool ok = platform::TruncateFile(platform::DescriptorOf(f), zeroBytes) && platform::SeekStream(f, zeroBytes) &&
            std::fwrite(tailBytes.data(), 1, tailBytes.size(), f) == tailBytes.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? zeroBytes + static_cast<std::int64_t>(tailBytes.size()) : -1;
}

std::int64_t WritePatternSignedFile(const std::string& path, std::string_view pattern, std::int64_t repeats,
                                    const SignedFileParts& parts) {
  std::string headerRest;
  const std::string rest = parts.original + CoveredBytes(parts, &headerRest);
  const bool text = parts.typeLetter == 'T' || parts.typeLetter == 'S';
  Md5 md5;
  bool inRun = false;
  // The canonical text of the pieces one after another: the run flag
  // carries over from piece to piece.
  auto absorb = [&](std::string_view piece) {
    if (!text) return md5.Update(piece.data(), piece.size());
    std::string canon;
    for (unsigned char c : piece) {
      if (c >= 0x21 && c <= 0x7E) {
        canon.push_back(static_cast<char>(c));
        inRun = false;
      } else if (!inRun) {
        canon.push_back(' ');
        inRun = true;
      }
    }
    md5.Update(canon.data(), canon.size());
  };
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  bool ok = true;
  std::int64_t size = 0;
  for (std::int64_t i = 0; i < repeats && ok; ++i) {
    absorb(pattern);
    ok = std::fwrite(pattern.data(), 1, pattern.size(), f) == pattern.size();
    size += static_cast<std::int64_t>(pattern.size());
  }
  absorb(rest);
  if (text && !inRun) md5.Update(" ", 1);
  std::array<unsigned char, 16> digest{};
  md5.Final(digest.data());
  const std::string tailBytes = rest + headerRest + SignatureSection(parts, digest);
  ok = ok && std::fwrite(tailBytes.data(), 1, tailBytes.size(), f) == tailBytes.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? size + static_cast<std::int64_t>(tailBytes.size()) : -1;
}

std::string MakeCertificate(const CertificateParts& p) {
  const TestKey& notary = p.notary ? *p.notary : TestKey::Fixed(1);
  const std::string& le = p.lineEnd;
  const bool layout10 = !p.version.empty();
  std::string signedText = "-----Quillseal: Digital Certificate-----" + p.version + le;
  signedText += "Issued by:" + p.issuedBy + le;
  signedText += "Issued to:" + p.issuedTo + le;
  signedText += p.freeText;
  if (layout10) signedText += "-----End Certificate Text-----" + le;
  signedText += "-----Public Key Notarized-----" + le;
  signedText += WordLines(p.subjectKey, le);
  if (layout10) {
    signedText += HexWord(static_cast<std::uint32_t>(p.subjectValidFrom)) + ' ' +
                  HexWord(static_cast<std::uint32_t>(p.subjectValidTo)) + ' ' +
                  HexWord(static_cast<std::uint32_t>(p.certValidFrom)) + ' ' +
                  HexWord(static_cast<std::uint32_t>(p.certValidTo)) + le;
  } else {
    signedText += HexWord(static_cast<std::uint32_t>(p.subjectValidFrom)) + ' ' +
                  HexWord(static_cast<std::uint32_t>(p.subjectValidTo)) + le;
  }
  signedText += "-----Notary Public Key-----" + le;
  signedText += WordLines(notary.n, le);
  signedText += HexWord(static_cast<std::uint32_t>(p.notaryValidFrom)) + ' ' +
                HexWord(static_cast<std::uint32_t>(p.notaryValidTo)) + le;
  signedText += "-----Signed Above-----" + le;
  const auto digest = BlockDigest(signedText, true);
  const auto message = SignedMessage(digest, static_cast<std::uint32_t>(p.notaryValidFrom),
                                     static_cast<std::uint32_t>(p.notaryValidTo), p.issueDate, p.serialNumber);
  const BigNum sig = notary.Sign(message.data());
  return signedText + WordLines(sig, le) + "-----End of Digital Certificate-----" + le;
}

std::string MakeSignerInfoBlock(std::string_view name, std::string_view text, std::string_view lineEnd) {
  std::string s = "-----Signer Information (Not notarized)-----";
  s += lineEnd;
  s += "Name:";
  s += name;
  s += lineEnd;
  s += lineEnd;
  s += text;
  s += lineEnd;
  s += "-----End Signer Information-----";
  s += lineEnd;
  return s;
}

}  // namespace qlx::testing
