// Test-only: a stored (uncompressed) ZIP archive written by the test
// itself, with the extended-timestamp field (UTC times), for the tests of
// the unzip component and of the Unzip dialog on every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qlx::testing {

inline constexpr std::int64_t kMemberTime = 1262347200;  // 2010-01-01 12:00:00 UTC

struct ZipMember {
  std::string name;          // "/" at the end: a folder
  std::string data;          // a link's target for a link
  bool link = false;
  std::int64_t mtime = kMemberTime;
};

std::string StoredZip(const std::vector<ZipMember>& members);

}  // namespace qlx::testing
