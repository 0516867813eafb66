// Copying a stretch of one open file into another with large blocks: the
// recovered original and the certificate data are written this way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qlx {

// The buffer of a copy by reads and writes; memory stays at this much
// whatever the file's size.
constexpr std::size_t kRangeCopyBuffer = std::size_t{1} << 20;

enum class RangeCopyWay {
  KernelFirst,  // copy_file_range where the two files allow it, else reads and writes
  ReadWrite,    // reads and writes only
};

struct RangeCopyResult {
  std::int64_t copied = 0;  // bytes written to `outFd`
  bool failed = false;      // a read or a write failed; else copied < length means the input ended
  int error = 0;            // when failed: the errno of the failure (ECANCELED: stopped)
};

// Copies `length` bytes of `inFd` from offset `from` (without moving its
// file position) to `outFd` at its current position. A copy on a thread of
// its own can be stopped: `stop` is tested before every block, and a copy
// that sees it set ends as failed with ECANCELED.
RangeCopyResult CopyRange(int inFd, std::int64_t from, int outFd, std::int64_t length,
                          RangeCopyWay way = RangeCopyWay::KernelFirst, const std::atomic<bool>* stop = nullptr);

}  // namespace qlx
