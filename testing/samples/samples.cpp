#include "testing/samples/samples.h"

#include "signing/signature_id.h"
#include "testing/signedfile/signed_file_writer.h"
#include "trust/trust_db.h"
#include "trust/trust_map.h"

namespace qlx::testing {
namespace {

const char* const kText =
    "Hello from the Quillseal Verifier.\r\n"
    "This text was signed in text mode: white space is folded before\r\n"
    "the digest, so the signature survives a change of line ends.\r\n";

SignedFileParts TextParts(const char* name, std::uint32_t serial) {
  SignedFileParts p;
  p.name = name;
  p.original = kText;
  p.typeLetter = 'T';
  p.serialNumber = serial;
  return p;
}

}  // namespace

std::map<std::string, std::string> SampleFiles() {
  std::map<std::string, std::string> files;

  // A valid signature without signer information: an Attention report.
  files["hello.txt.sig"] = MakeSignedFile(TextParts("hello.txt", 1001)).bytes;

  // A binary-mode signature over more than one 2000-byte digest block.
  SignedFileParts binary;
  binary.name = "data.bin";
  binary.original.clear();
  std::uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    binary.original += static_cast<char>(x >> 24);
  }
  binary.typeLetter = 'A';
  binary.attributes = 0x21;  // read-only, archive
  binary.serialNumber = 1002;
  files["data.bin.sig"] = MakeSignedFile(binary).bytes;

  // A signature whose period is over: a Warning report.
  SignedFileParts expired = TextParts("expired.txt", 1003);
  expired.validFrom = 788918400;  // 1995-01-01
  expired.validTo = 946684800;    // 2000-01-01
  expired.signedOn = 820454400;   // 1996-01-01
  files["expired.txt.sig"] = MakeSignedFile(expired).bytes;

  // The signer's own information, not notarized.
  SignedFileParts signer = TextParts("signer.txt", 1004);
  signer.certLetter = 'U';
  signer.certData = MakeSignerInfoBlock("Jane Q. Signer", "Example Works Ltd.\r\n12 High Street\r\nSpringfield");
  files["signer.txt.sig"] = MakeSignedFile(signer).bytes;

  // A notary certificate: Trusted with the bundled list that holds the notary.
  SignedFileParts notarized = TextParts("notarized.txt", 1005);
  notarized.certLetter = 'C';
  CertificateParts cert;
  cert.subjectKey = TestKey::Fixed(0).n;
  notarized.certData = MakeCertificate(cert);
  files["notarized.txt.sig"] = MakeSignedFile(notarized).bytes;

  // One changed byte after signing: the signature does not match.
  std::string tampered = MakeSignedFile(TextParts("tampered.txt", 1006)).bytes;
  tampered[tampered.find("signed in")] = 'S';
  files["tampered.txt.sig"] = tampered;

  // The Trusted List of the demonstration: the sample notary.
  TrustMap list;
  auto item = std::make_unique<TrustItem>();
  item->name = cert.issuedBy;
  item->modulus = TestKey::Fixed(1).n;
  item->validFrom = cert.notaryValidFrom;
  item->validTo = cert.notaryValidTo;
  const std::string id = SignatureIdOf(item->modulus, item->validFrom, item->validTo);
  list.SetAt(id, std::move(item));
  files["sample-trust.db"] = WriteTrustDb(list);
  return files;
}

}  // namespace qlx::testing
