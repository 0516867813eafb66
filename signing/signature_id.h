// The signature ID: the 32-character name of a public key and its validity
// period, shown to the user, used as the Trusted List's key and as the "ID"
// of the ID-server query.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/bignum.h"

namespace qlx {

constexpr int kSignatureIdLength = 32;

// Writes the ID of `key` with the period [from, to] to out: 32 characters
// and a terminating NUL.
void MakeSignatureId(const BigNum& key, std::int32_t from, std::int32_t to, char out[kSignatureIdLength + 1]);

// The same ID as a string.
std::string SignatureIdOf(const BigNum& key, std::int32_t from, std::int32_t to);

}  // namespace qlx
