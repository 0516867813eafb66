/*
 * Runs CopyRange on real files in fresh folders and compares both the reported count and the bytes
 * that arrive. The same cases go through the kernel copy and through plain reads and writes, so
 * both ways are held to the same results. The first test covers lengths and offsets, including
 * input that ends early, which is no failure; the second covers inputs and outputs that must fail.
 */
#include "signing/range_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>  // lseek

#include <filesystem>
#include <string>

#include "platform/file_io.h"
#include "testing/signer/test_signer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t n) {
  testing::TestRandom random(n);
  const auto bytes = random.Bytes(n);
  return std::string(bytes.begin(), bytes.end());
}

// Both ways of copying, across the buffer's boundaries, from an offset and
// past the end of the input.
TEST(CopyRange, BothWaysAcrossBufferBoundaries) {
  const fs::path dir = testing::FreshDir("range-copy");
  const std::size_t mib = kRangeCopyBuffer;
  // Two full buffers and 100 bytes, so copying it all by reads and writes takes at least a third,
  // short block.
  const std::string data = Pattern(2 * mib + 100);
  testing::WriteFileBytes(dir / "in", data);
  const int in = platform::OpenFile((dir / "in").string(), platform::OpenFor::Read);
  ASSERT_GE(in, 0);
  struct Case {
    std::int64_t from, length, copied;
  };
  const auto size = static_cast<std::int64_t>(data.size());
  const auto m = static_cast<std::int64_t>(mib);
  // The last number is the count to report: from m with length size, just m + 100 bytes are left,
  // and a start at or past the end copies 0 without failing.
  const Case cases[] = {{0, 0, 0},          {0, 1, 1},           {0, m - 1, m - 1},     {0, m, m},
                        {0, m + 1, m + 1},  {0, 2 * m, 2 * m},   {7, m, m},             {0, size, size},
                        {m, size, size - m}, {size, 10, 0},      {size + 5, 10, 0}};
  for (const RangeCopyWay way : {RangeCopyWay::KernelFirst, RangeCopyWay::ReadWrite}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(way)) + " " + std::to_string(c.from) + "+" +
                   std::to_string(c.length));
      const int out = platform::OpenFile((dir / "out").string(), platform::OpenFor::WriteTruncate);
      ASSERT_GE(out, 0);
      const RangeCopyResult r = CopyRange(in, c.from, out, c.length, way);
      ASSERT_TRUE(platform::CloseFile(out));
      EXPECT_FALSE(r.failed);
      EXPECT_EQ(r.copied, c.copied);
      // substr throws when its start lies past the end, so size + 5 is brought back to size.
      const auto from = static_cast<std::size_t>(std::min(c.from, size));
      EXPECT_EQ(testing::ReadFileBytes(dir / "out"), data.substr(from, static_cast<std::size_t>(c.copied)));
    }
  }
  // The input's own position is left alone.
  EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 0);
  platform::CloseFile(in);
}

TEST(CopyRange, Failures) {
  const fs::path dir = testing::FreshDir("range-copy-fail");
  testing::WriteFileBytes(dir / "in", Pattern(1000));
  const int in = platform::OpenFile((dir / "in").string(), platform::OpenFor::Read);
  ASSERT_GE(in, 0);
  for (const RangeCopyWay way : {RangeCopyWay::KernelFirst, RangeCopyWay::ReadWrite}) {
    // An output opened for reading only cannot be written.
    const int readOnly = platform::OpenFile((dir / "in").string(), platform::OpenFor::Read);
    // With KernelFirst, an EBADF or EINVAL from the kernel copy makes CopyRange go on with reads
    // and writes, and the write then fails.
    EXPECT_TRUE(CopyRange(in, 0, readOnly, 100, way).failed);
    platform::CloseFile(readOnly);
    // A full device: nothing fits.
    if (const int full = platform::OpenFile("/dev/full", platform::OpenFor::WriteExisting); full >= 0) {
      // Systems without this device give a negative descriptor and pass over the check.
      EXPECT_TRUE(CopyRange(in, 0, full, 100, way).failed);
      platform::CloseFile(full);
    }
    // A folder as input reads nothing (on Windows it cannot even be opened).
    const int folder = platform::OpenFile(dir.string(), platform::OpenFor::Read);
    const int out = platform::OpenFile((dir / "out").string(), platform::OpenFor::WriteTruncate);
    // Where the folder could not be opened, its negative descriptor is passed on as it is, and
    // that must fail too.
    EXPECT_TRUE(CopyRange(folder, 0, out, 100, way).failed);
    platform::CloseFile(out);
    platform::CloseFile(folder);
    // That out is already closed does not matter: a negative offset is refused before either
    // descriptor is used.
    EXPECT_TRUE(CopyRange(in, -1, out, 100, way).failed);
  }
  platform::CloseFile(in);
}

}  // namespace
}  // namespace qlx
