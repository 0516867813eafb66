// DES (FIPS 46) and its CBC mode.
#pragma once

#include <cstdint>

namespace qlx {

// The 16 round subkeys, each as two 24-bit halves packed for the round
// function.
struct DesKeySchedule {
  std::uint32_t sub[16][2];
};

// Builds the encryption schedule (parity bits ignored); the decryption
// schedule is the same subkeys in reverse order and is filled when given.
void DesKeySetup(const unsigned char key[8], DesKeySchedule* encrypt, DesKeySchedule* decrypt = nullptr);

// Enciphers (or, under the decryption schedule, deciphers) one 8-byte block
// in place.
void DesCryptBlock(const DesKeySchedule& schedule, unsigned char block[8]);

// Encrypts blockCount 8-byte blocks of data in place in CBC mode, chained
// from the initialisation vector `iv`.
void DesCbcEncrypt(const unsigned char key[8], const unsigned char iv[8], unsigned char* data, int blockCount);

}  // namespace qlx
