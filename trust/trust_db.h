// The Trusted List file trust.db, byte for byte. All integers little-endian.
//
//   count    16-bit n; n >= 0xFFFF is written as 0xFFFF and a 32-bit n
//   records  n of them, in the map's iteration order:
//     key        string (the signature ID)
//     class tag  first record: 0xFFFF, schema 1 (16-bit), length 9 (16-bit),
//                "TrustItem"; every later record: 0x8001
//     name       string
//     modulus    32 words of 32 bits, least significant first
//     validFrom  32-bit
//     validTo    32-bit
//
// A string is a length prefix and that many bytes: one byte below 255;
// otherwise 0xFF and a 16-bit length below 0xFFFE; otherwise 0xFF, 0xFFFF and
// a 32-bit length. An empty list is the two bytes 00 00.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "trust/trust_map.h"

namespace qlx {

// ReadTrustDb results.
constexpr int kTrustDbOk = 0;
constexpr int kTrustDbTruncated = -1;    // the data ends inside the count or a record
constexpr int kTrustDbBadClassTag = -2;  // a class tag other than the two forms
constexpr int kTrustDbBadClass = -3;     // a class other than "TrustItem" schema 1
constexpr int kTrustDbBadString = -4;    // a string prefix of a form this format never writes
constexpr int kTrustDbReadError = -5;    // the file reports a read error
constexpr int kTrustDbNoMemory = -6;     // an item could not be stored

// Reads the records of a trust.db image into `map`, each under the key read
// from its record (a later record with a key already present replaces the
// earlier item in place). Reading stops at the first fault; the records read
// completely before it stay in the map. Nothing is allocated beyond the size
// of the data. Bytes after the last record are ignored. `recordsRead`, when
// given, receives the number of records stored.
int ReadTrustDb(const unsigned char* data, std::size_t size, TrustMap& map,
                std::size_t* recordsRead = nullptr);
// The same from an open binary file, from its current position to its end
// (its size when the reading starts bounds every allocation).
int ReadTrustDb(std::FILE* file, TrustMap& map, std::size_t* recordsRead = nullptr);

// The trust.db image of `map`, records in iteration order.
std::string WriteTrustDb(const TrustMap& map);

// Appends one length-prefixed string as the format writes it.
void AppendTrustDbString(std::string& out, const std::string& text);

}  // namespace qlx
