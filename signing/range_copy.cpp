#include "signing/range_copy.h"

#include <cerrno>
#include <memory>

#include "platform/file_io.h"

namespace qlx {
namespace {

// One call of copy_file_range moves at most this much, so that no call
// runs for very long.
constexpr std::int64_t kKernelChunk = std::int64_t{64} << 20;

bool Stopped(const std::atomic<bool>* stop, RangeCopyResult& r) {
  if (!stop || !stop->load(std::memory_order_relaxed)) return false;
  r.failed = true;
  r.error = ECANCELED;
  return true;
}

}  // namespace

RangeCopyResult CopyRange(int inFd, std::int64_t from, int outFd, std::int64_t length, RangeCopyWay way,
                          const std::atomic<bool>* stop) {
  RangeCopyResult r;
  if (from < 0 || length < 0) {
    r.failed = true;
    r.error = EINVAL;
    return r;
  }
  std::int64_t in = from;
  if (way == RangeCopyWay::KernelFirst) {
    while (r.copied < length) {
      if (Stopped(stop, r)) return r;
      const std::int64_t want = length - r.copied < kKernelChunk ? length - r.copied : kKernelChunk;
      const long long n = platform::KernelCopy(inFd, &in, outFd, static_cast<std::size_t>(want));
      if (n > 0) {
        r.copied += n;
        continue;
      }
      if (n == 0) return r;  // the input ended
      if (errno == EINTR) continue;
      // Not supported for these two files (another file system, a pipe or
      // device as output, an old kernel): go on with reads and writes.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
          errno == ETXTBSY || errno == EPERM) {
        break;
      }
      r.failed = true;
      r.error = errno;
      return r;
    }
  }
  if (r.copied >= length) return r;
  // No larger than the stretch, and not cleared: a small stretch (the
  // certificate data of a small file) costs no megabyte of memory to fill.
  const std::size_t bufSize = length - r.copied < static_cast<std::int64_t>(kRangeCopyBuffer)
                                  ? static_cast<std::size_t>(length - r.copied)
                                  : kRangeCopyBuffer;
  const std::unique_ptr<char[]> buf(new char[bufSize]);
  while (r.copied < length) {
    if (Stopped(stop, r)) return r;
    const std::int64_t left = length - r.copied;
    const std::size_t want = left < static_cast<std::int64_t>(bufSize) ? static_cast<std::size_t>(left) : bufSize;
    const std::int64_t got = platform::ReadAt(inFd, buf.get(), want, in);
    if (got < 0) {
      r.failed = true;
      r.error = errno;
      return r;
    }
    if (got == 0) return r;
    if (const int e = platform::WriteAll(outFd, buf.get(), static_cast<std::size_t>(got)); e != 0) {
      r.failed = true;
      r.error = e;
      return r;
    }
    in += got;
    r.copied += got;
  }
  return r;
}

}  // namespace qlx
