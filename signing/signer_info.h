// The signer information block: a signer's own, un-notarized statement of
// who they are, carried in the certificate data in place of certificates.
#pragma once

#include <string>
#include <string_view>

namespace qlx {

constexpr int kSignerInfoRead = 0;
constexpr int kSignerInfoOpenFailed = -1;
constexpr int kSignerInfoReadError = -2;
constexpr int kSignerInfoMissing = 202;  // start line, name line, its line end or end line missing
// Only this much of the certificate data is searched for the block.
constexpr std::size_t kSignerInfoWindow = 10000;

struct SignerInfo {
  std::string name;  // after "Name:" up to its line end
  std::string text;  // the information lines, with CR LF line ends
};

// Reads the block from the extracted certificate data file `path`.
int ReadSignerInfo(const std::string& path, SignerInfo& info);

// The block's parsing on bytes already read (the first 10000 of the data;
// a NUL ends them). 0 or kSignerInfoMissing.
int ParseSignerInfo(std::string_view data, SignerInfo& info);

// The line-end normalisation of the information text: each line end (CR LF,
// LF CR, a lone LF or a lone CR; a run of CRs ending in LF counts as one) is
// written as CR LF. An LF at the very first position is kept as it is.
std::string NormaliseSignerText(std::string_view text);

}  // namespace qlx
