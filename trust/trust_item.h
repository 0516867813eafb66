// One entry of the Trusted List.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/bignum.h"

namespace qlx {

// A trusted signature: a signer's or notary's public key with its validity
// period, and the name shown to the user. The key of an item in the list is
// its signature ID; the name plays no part in it.
struct TrustItem {
  std::string name;
  BigNum modulus{};
  std::int32_t validFrom = 0;  // seconds since 1970-01-01 00:00 UTC
  std::int32_t validTo = 0;
};

inline bool operator==(const TrustItem& a, const TrustItem& b) {
  if (a.name != b.name || a.validFrom != b.validFrom || a.validTo != b.validTo) return false;
  for (int i = 0; i < kBigNumWords; ++i) {
    if (a.modulus.w[i] != b.modulus.w[i]) return false;
  }
  return true;
}

}  // namespace qlx
