// The file-time conversions both sides share.
#include <climits>
#include <cstdint>

#include "platform/files.h"

namespace qlx::platform {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;

}  // namespace

std::uint64_t TimespecToFileTime(const struct timespec& ts) {
  // Seconds that fit: from 1601 up to the end of the 64-bit tick range.
  constexpr std::int64_t kMinSec = -static_cast<std::int64_t>(kFileTimeUnixEpoch / kTicksPerSecond);
  // One whole second is held back so that the largest sub-second part, 9999999 ticks, still fits
  // below UINT64_MAX.
  constexpr std::int64_t kMaxSec =
      static_cast<std::int64_t>((UINT64_MAX - kFileTimeUnixEpoch) / kTicksPerSecond) - 1;
  const std::int64_t sec = ts.tv_sec;
  if (sec < kMinSec) return 0;
  if (sec > kMaxSec) return UINT64_MAX;
  // The sum can pass the signed 64-bit range well before kMaxSec, hence 128 bits. For 1 s and 100
  // ns it is 10000000 + 1 + 116444736000000000 = 116444736010000001.
  const __int128 ticks = static_cast<__int128>(sec) * kTicksPerSecond + ts.tv_nsec / 100 +
                         static_cast<__int128>(kFileTimeUnixEpoch);
  return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

bool FileTimeToTimespec(std::uint64_t fileTime, struct timespec* ts) {
  const std::int64_t sec = FileTimeToUnixSeconds(fileTime);
  const std::int64_t rest =
      static_cast<std::int64_t>(fileTime % kTicksPerSecond) -
      static_cast<std::int64_t>(kFileTimeUnixEpoch % kTicksPerSecond);
  // kFileTimeUnixEpoch is a whole number of seconds, so rest is fileTime % 10^7.
  static_assert(kFileTimeUnixEpoch % kTicksPerSecond == 0);
  // Only a time_t narrower than 64 bits can fail here, and *ts is still untouched then.
  if (static_cast<std::int64_t>(static_cast<time_t>(sec)) != sec) return false;
  ts->tv_sec = static_cast<time_t>(sec);
  ts->tv_nsec = static_cast<long>(rest * 100);
  return true;
}

// Dividing the unsigned value before taking off the epoch rounds down even before 1970:
// 116444735999999999 gives 11644473599 - 11644473600 = -1.
std::int64_t FileTimeToUnixSeconds(std::uint64_t fileTime) {
  constexpr std::int64_t kEpochSec = static_cast<std::int64_t>(kFileTimeUnixEpoch / kTicksPerSecond);
  return static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kEpochSec;
}

std::uint64_t UnixSecondsToFileTime(std::int64_t seconds) {
  struct timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  return TimespecToFileTime(ts);
}

bool ReadExactly(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  // A short count or -1 differs from the size of a real buffer, so an early end and a failure both
  // give false.
  return ReadAt(fd, buffer, size, offset) == static_cast<std::int64_t>(size);
}

}  // namespace qlx::platform
