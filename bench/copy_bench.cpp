// copy_bench [SIZE_MIB] [FOLDER]: makes a file (512 MiB in /tmp by default)
// and copies all of it the way the verifier recovers an original: with
// CopyRange (copy_file_range first, and reads and writes of 1 MiB only) and,
// as the peer in the same run, with 5000-byte fread/fwrite through stdio as
// the engine did before. Prints each throughput, the ratios against the
// peer and the peak memory, and deletes the files. Each measurement is the
// best of three runs over the cached file.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "signing/range_copy.h"

namespace {

bool MakeFile(const std::string& path, std::int64_t bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (std::int64_t left = bytes; left > 0;) {
    const auto n = static_cast<std::size_t>(left < static_cast<std::int64_t>(block.size()) ? left : block.size());
    if (std::fwrite(block.data(), 1, n, f) != n) return false;
    left -= static_cast<std::int64_t>(n);
  }
  return std::fclose(f) == 0;
}

bool StdioCopy(const std::string& in, const std::string& out, std::int64_t length) {
  std::FILE* i = std::fopen(in.c_str(), "rb");
  std::FILE* o = std::fopen(out.c_str(), "wb");
  if (!i || !o) return false;
  std::vector<char> buf(5000);
  bool ok = true;
  while (length > 0) {
    const std::size_t want = length < 5000 ? static_cast<std::size_t>(length) : 5000;
    const std::size_t got = std::fread(buf.data(), 1, want, i);
    if (got == 0 || std::fwrite(buf.data(), 1, got, o) != got) {
      ok = false;
      break;
    }
    length -= static_cast<std::int64_t>(got);
  }
  std::fclose(i);
  return std::fclose(o) == 0 && ok;
}

bool RangeCopy(const std::string& in, const std::string& out, std::int64_t length, qlx::RangeCopyWay way) {
  const int i = ::open(in.c_str(), O_RDONLY);
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const qlx::RangeCopyResult r = qlx::CopyRange(i, 0, o, length, way);
  ::close(i);
  return ::close(o) == 0 && !r.failed && r.copied == length;
}

double BestSeconds(const std::function<bool()>& run) {
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "copy failed\n");
      std::exit(1);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t mib = argc > 1 ? std::atoll(argv[1]) : 512;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string in = folder + "/copy_bench.in", out = folder + "/copy_bench.out";
  const std::int64_t bytes = mib << 20;
  if (!MakeFile(in, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", in.c_str());
    return 1;
  }
  const double peer = BestSeconds([&] { return StdioCopy(in, out, bytes); });
  const double kernel = BestSeconds([&] { return RangeCopy(in, out, bytes, qlx::RangeCopyWay::KernelFirst); });
  const double reads = BestSeconds([&] { return RangeCopy(in, out, bytes, qlx::RangeCopyWay::ReadWrite); });
  std::remove(in.c_str());
  std::remove(out.c_str());
  const double m = static_cast<double>(mib);
  std::printf("file %lld MiB in %s\n", static_cast<long long>(mib), folder.c_str());
  std::printf("stdio 5000-byte copy (peer): %8.1f MiB/s\n", m / peer);
  std::printf("CopyRange kernel first:      %8.1f MiB/s  ratio %.2f\n", m / kernel, peer / kernel);
  std::printf("CopyRange 1 MiB read/write:  %8.1f MiB/s  ratio %.2f\n", m / reads, peer / reads);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory: %.1f MiB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}
