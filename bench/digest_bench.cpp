// digest_bench [SIZE_MIB [FOLDER [RUNS]]]: writes two files of SIZE_MIB MiB
// (512 by default) into FOLDER (/tmp): lines of words with double blanks,
// tabs and CR LF line ends, and real prose with CR LF line ends. It reads each
// once to warm the page cache, then runs RUNS rounds (5); each round times,
// per file, `md5sum FILE` and DigestFile in binary and in text mode (no-op
// progress hook), one after the other. It prints the medians of the
// throughputs and of the per-round ratios md5sum time / our time (higher is
// faster; min and max beside), a line per target saying whether it is met,
// and deletes the files. Exit status 0 when every target is met, 1 when not,
// 2 when a measurement failed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "crypto/digest.h"

namespace {

void NoOpHook(std::int64_t, std::int64_t) {}

std::string Hex(const unsigned char* d) {
  char buf[33];
  for (int i = 0; i < 16; ++i) std::snprintf(buf + 2 * i, 3, "%02x", d[i]);
  return buf;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Seconds for one DigestFile over the whole file, or -1.
double TimeDigestFile(const std::string& path, std::int64_t size, int flags, std::string* digest) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  unsigned char d[16];
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t n = qlx::DigestFile(f, d, size, flags);
  const double s = Seconds(start);
  std::fclose(f);
  if (n != size) {
    std::fprintf(stderr, "DigestFile returned %lld\n", static_cast<long long>(n));
    return -1;
  }
  *digest = Hex(d);
  return s;
}

// Seconds for one `md5sum FILE`, or -1.
double TimeMd5sum(const std::string& path, std::string* digest) {
  const std::string cmd = "md5sum '" + path + "'";
  const auto start = std::chrono::steady_clock::now();
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512] = {0};
  if (!std::fgets(line, sizeof line, p)) line[0] = 0;
  const int rc = pclose(p);
  const double s = Seconds(start);
  if (rc != 0) return -1;
  *digest = std::string(line).substr(0, 32);
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Series {
  std::vector<double> peer, ours, ratio;  // seconds, seconds, peer / ours
};

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t mib = argc > 1 ? std::atoll(argv[1]) : 512;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  if (mib < 1 || runs < 1) {
    std::fprintf(stderr, "usage: digest_bench [SIZE_MIB [FOLDER [RUNS]]]\n");
    return 2;
  }
  const std::int64_t size = mib << 20;
  const std::string prose = qlx::bench::ProsePattern();
  if (prose.empty()) {
    std::fprintf(stderr, "cannot read %s\n", qlx::bench::kProseSource);
    return 2;
  }
  const std::string stem = folder + "/qlx-digest-bench-" + std::to_string(getpid());
  const struct {
    const char* name;
    std::string path, pattern;
  } files[] = {{"words", stem + "-words.txt", qlx::bench::WordsPattern()},
               {"prose", stem + "-prose.txt", prose}};
  auto removeFiles = [&] {
    for (const auto& f : files) std::remove(f.path.c_str());
  };
  for (const auto& f : files) {
    std::printf("making %lld MiB file %s\n", static_cast<long long>(mib), f.path.c_str());
    std::string ignored;
    if (!qlx::bench::WriteRepeated(f.path, f.pattern, size) || TimeMd5sum(f.path, &ignored) < 0) {
      std::fprintf(stderr, "cannot write or read %s\n", f.path.c_str());
      removeFiles();
      return 2;
    }
  }
  qlx::SetProgressHook(NoOpHook);
  const long rssBefore = PeakRssKiB();

  Series binary[2], text[2];
  std::string textDigest[2];
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < 2; ++i) {
      std::string sumDigest, binDigest;
      const double tSum = TimeMd5sum(files[i].path, &sumDigest);
      const double tBin = TimeDigestFile(files[i].path, size, 0, &binDigest);
      const double tText = TimeDigestFile(files[i].path, size, qlx::kDigestTextMode, &textDigest[i]);
      if (tSum <= 0 || tBin <= 0 || tText <= 0) {
        std::fprintf(stderr, "a measurement failed\n");
        removeFiles();
        return 2;
      }
      if (binDigest != sumDigest) {
        std::fprintf(stderr, "binary digest %s differs from md5sum's %s\n", binDigest.c_str(), sumDigest.c_str());
        removeFiles();
        return 2;
      }
      binary[i].peer.push_back(tSum), binary[i].ours.push_back(tBin), binary[i].ratio.push_back(tSum / tBin);
      text[i].peer.push_back(tSum), text[i].ours.push_back(tText), text[i].ratio.push_back(tSum / tText);
    }
  }
  removeFiles();

  const double m = static_cast<double>(mib);
  std::printf("%d runs over %lld MiB each, page cache warm; medians, ratio = md5sum time / our time\n", runs,
              static_cast<long long>(mib));
  bool allMet = true;
  for (int i = 0; i < 2; ++i) {
    const struct {
      const char* mode;
      const Series& s;
      double target;
    } rows[] = {{"binary", binary[i], 1.0}, {"text", text[i], 0.9}};
    for (const auto& r : rows) {
      const double ratio = Median(r.s.ratio);
      const bool met = ratio >= r.target;
      allMet = allMet && met;
      std::printf("%-5s %-6s md5sum %7.1f MiB/s  ours %7.1f MiB/s  ratio %.3f (%.3f-%.3f)  target >= %.2f %s\n",
                  files[i].name, r.mode, m / Median(r.s.peer), m / Median(r.s.ours), ratio,
                  *std::min_element(r.s.ratio.begin(), r.s.ratio.end()),
                  *std::max_element(r.s.ratio.begin(), r.s.ratio.end()), r.target, met ? "met" : "NOT MET");
    }
    std::printf("%-5s text digest %s\n", files[i].name, textDigest[i].c_str());
  }
  std::printf("peak memory %ld KiB before the digests, %ld KiB after\n", rssBefore, PeakRssKiB());
  return allMet ? 0 : 1;
}
