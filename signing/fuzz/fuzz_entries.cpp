#include "signing/fuzz/fuzz_entries.h"

#include <cstdio>
#include <string_view>

#include "signing/certificate.h"
#include "signing/signed_file.h"
#include "signing/signer_info.h"

namespace qlx::fuzz {
namespace {

// The results are not judged here: any code is fine, a crash, a hang or a
// sanitizer report is not. What is checked are the promises the callers
// rely on.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    __builtin_trap();
  }
}

bool KnownVerifyResult(int r) {
  switch (r) {
    case kVerifyValid: case kVerifyExpired: case kVerifyNotYetValid: case kVerifyMismatch: case kVerifyAborted:
    case kVerifyNeedsNewer: case kVerifyMalformed: case kVerifyNoSize: case kVerifyOpenFailed:
    case kVerifyFirstSeekFailed: case kVerifyNothingRead: case kVerifySeekFailed: case kVerifyIoError:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CheckSignedFileBytes(const std::uint8_t* data, std::size_t size, const std::string& workDir) {
  const std::string input = workDir + "/input.sig";
  std::FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return;
  SignatureRecord rec;
  const int r = VerifySignedFile(input, workDir + "/original.out", workDir + "/cert.out", rec);
  Require(KnownVerifyResult(r), "VerifySignedFile returns one of its codes");
  Require(rec.originalName.size() <= static_cast<std::size_t>(kMaxOriginalName), "originalName within 260");
  std::remove((workDir + "/original.out").c_str());
  std::remove((workDir + "/cert.out").c_str());
}

void ReadCertificates(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NotaryCertificate cert;
  ParseCertificate(bytes, cert);
  if (size == 0) return;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return;
  std::string text;
  for (int i = 0; i < 100; ++i) {
    const int r = ReadNextCertificate(f, text);
    Require(r == kCertRead || r == kCertEndOfData || r == kCertReadError || r == kCertUnterminated ||
                r == kCertTooLong,
            "ReadNextCertificate returns one of its codes");
    if (r != kCertRead) break;
    Require(text.size() < kMaxCertificateText + 1000, "certificate text bounded");
    const int p = ParseCertificate(text, cert);
    Require(p == 0 || p == 1 || p == 2 || p == kCertBadSignature || p == kCertNoHeader || p == kCertNoLineEnd ||
                p == kCertNoNames || p == kCertBadKeyWords || p == kCertBadSignatureWords || p == kCertNoMarker,
            "ParseCertificate returns one of its codes");
    if (p >= 0 && p <= 2) FormatCertificateText(cert);
  }
  std::fclose(f);
}

void ReadSignerInformation(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = size < kSignerInfoWindow ? size : kSignerInfoWindow;
  SignerInfo info;
  const int r = ParseSignerInfo(std::string_view(reinterpret_cast<const char*>(data), n), info);
  Require(r == kSignerInfoRead || r == kSignerInfoMissing, "ParseSignerInfo returns one of its codes");
  if (r == kSignerInfoRead) {
    // Normalised text holds no lone CR and no LF without its CR.
    for (std::size_t i = 0; i < info.text.size(); ++i) {
      if (info.text[i] == '\r') Require(i + 1 < info.text.size() && info.text[i + 1] == '\n', "CR LF pairs");
      if (info.text[i] == '\n') Require(i > 0 && info.text[i - 1] == '\r', "LF after CR");
    }
  }
}

}  // namespace qlx::fuzz
