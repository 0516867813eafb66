// One fuzz input run through a reader of the signed-file formats. Shared by
// the libFuzzer programs and by the test that replays the inputs they found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qlx::fuzz {

// A fresh folder under $TMPDIR (or /tmp) made at the first call, for the
// files a fuzz program writes; the same folder for the whole run.
const std::string& FuzzWorkDir();

// The input as a whole signed file, checked with both outputs written into
// `workDir` (which must exist).
void CheckSignedFileBytes(const std::uint8_t* data, std::size_t size, const std::string& workDir);

// The input as extracted certificate data: every certificate
// ReadNextCertificate cuts out is parsed, and the input as a whole as well.
void ReadCertificates(const std::uint8_t* data, std::size_t size);

// The input as extracted certificate data holding a signer information block.
void ReadSignerInformation(const std::uint8_t* data, std::size_t size);

// The input as the certificate data file that VerifySignedFile writes and
// ClassifyOutcome reads back (written to `workDir`, which must exist),
// classified as notarized and as un-notarized data, with the record's key
// and period taken from the input's first certificate so that the
// classification gets past the key comparison.
void ClassifyCertificateFile(const std::uint8_t* data, std::size_t size, const std::string& workDir);

}  // namespace qlx::fuzz
