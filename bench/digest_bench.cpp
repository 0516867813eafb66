// digest_bench [SIZE_MIB] [FOLDER]: makes a text-like file (512 MiB in /tmp
// by default), digests it with DigestFile in binary and in text mode (with a
// no-op progress hook) and with md5sum in the same run, prints each
// throughput, the ratio ours / md5sum and the peak memory, and deletes the
// file. Each measurement is the best of three runs over the cached file.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/digest.h"

namespace {

void NoOpHook(std::int64_t, std::int64_t) {}

std::string Hex(const unsigned char* d) {
  char buf[33];
  for (int i = 0; i < 16; ++i) std::snprintf(buf + 2 * i, 3, "%02x", d[i]);
  return buf;
}

// Lines of words with blanks, tabs and CR LF line ends, varied over a 4 MiB
// pattern that repeats.
bool MakeFile(const std::string& path, std::int64_t bytes) {
  std::mt19937 rng(1);
  static const char* words[] = {"the", "verifier", "checks", "a", "signed", "file", "and", "its",
                                "digest,", "Quillseal", "1024-bit", "signature;", "text", "mode",
                                "folds", "white", "space", "(MD5)", "caf\xE9", "x"};
  std::string pattern;
  while (pattern.size() < (4u << 20)) {
    int n = 4 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      pattern += words[rng() % 20];
      pattern += rng() % 9 == 0 ? "  " : rng() % 13 == 0 ? "\t" : " ";
    }
    pattern += "\r\n";
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (std::int64_t written = 0; written < bytes;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(bytes - written, pattern.size()));
    if (std::fwrite(pattern.data(), 1, n, f) != n) {
      std::fclose(f);
      return false;
    }
    written += static_cast<std::int64_t>(n);
  }
  return std::fclose(f) == 0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double TimeDigestFile(const std::string& path, std::int64_t size, int flags, std::string* digest) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    unsigned char d[16];
    auto start = std::chrono::steady_clock::now();
    std::int64_t n = qlx::DigestFile(f, d, size, flags);
    double s = Seconds(start);
    std::fclose(f);
    if (n != size) {
      std::fprintf(stderr, "DigestFile returned %lld\n", static_cast<long long>(n));
      return -1;
    }
    *digest = Hex(d);
    best = std::min(best, s);
  }
  return best;
}

double TimeMd5sum(const std::string& path, std::string* digest) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    std::string cmd = "md5sum '" + path + "'";
    auto start = std::chrono::steady_clock::now();
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[512] = {0};
    if (!std::fgets(line, sizeof line, p)) line[0] = 0;
    int rc = pclose(p);
    double s = Seconds(start);
    if (rc != 0) return -1;
    *digest = std::string(line).substr(0, 32);
    best = std::min(best, s);
  }
  return best;
}

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t mib = argc > 1 ? std::atoll(argv[1]) : 512;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::int64_t size = mib << 20;
  const std::string path = folder + "/qlx-digest-bench-" + std::to_string(getpid()) + ".txt";
  std::printf("making %lld MiB file %s\n", static_cast<long long>(mib), path.c_str());
  if (!MakeFile(path, size)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::remove(path.c_str());
    return 2;
  }
  qlx::SetProgressHook(NoOpHook);
  const long rssBefore = PeakRssKiB();

  std::string md5sumDigest, binaryDigest, textDigest;
  const double tMd5sum = TimeMd5sum(path, &md5sumDigest);
  const double tBinary = TimeDigestFile(path, size, 0, &binaryDigest);
  const double tText = TimeDigestFile(path, size, qlx::kDigestTextMode, &textDigest);
  std::remove(path.c_str());
  if (tMd5sum <= 0 || tBinary <= 0 || tText <= 0) {
    std::fprintf(stderr, "a measurement failed\n");
    return 2;
  }

  const double m = static_cast<double>(size) / (1 << 20);
  std::printf("md5sum        %8.1f MiB/s  %s\n", m / tMd5sum, md5sumDigest.c_str());
  std::printf("binary mode   %8.1f MiB/s  %s  ratio %.3f (target >= 0.9)%s\n", m / tBinary, binaryDigest.c_str(),
              tMd5sum / tBinary, binaryDigest == md5sumDigest ? "" : "  DIGEST DIFFERS FROM md5sum");
  std::printf("text mode     %8.1f MiB/s  %s  ratio %.3f (target >= 0.6)\n", m / tText, textDigest.c_str(),
              tMd5sum / tText);
  std::printf("peak memory   %ld KiB before digests, %ld KiB after\n", rssBefore, PeakRssKiB());
  return 0;
}
