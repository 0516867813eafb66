// md5_bench [ROUNDS]: MD5 and the text-mode digest over buffers of 1 to 4
// KiB (as a small signed file's) and of 1 MiB, against OpenSSL's MD5 in the
// same run. Each round times every case once, one after the other; the
// medians of ROUNDS rounds (15) are printed as nanoseconds per byte with the
// ratio ours / OpenSSL's (lower is faster). The text-mode line compares the
// folding digest with our own binary MD5 over the same bytes, which shows
// what the folding adds. Run by hand; never part of the tests.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "crypto/md5.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines like a small signed text file's: words, blanks, CR LF.
std::string TextOf(std::size_t size, unsigned seed) {
  std::string s;
  while (s.size() < size) s += "Line " + std::to_string(seed++ % 1000) + " of a small  signed file.\r\n";
  s.resize(size);
  return s;
}

volatile unsigned char sink;

template <class Fn>
double NsPerByte(Fn fn, const std::vector<std::string>& inputs, int repeat) {
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (int r = 0; r < repeat; ++r) {
    for (const std::string& in : inputs) {
      unsigned char d[16];
      fn(reinterpret_cast<const unsigned char*>(in.data()), in.size(), d);
      sink = d[0];
      bytes += in.size();
    }
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(bytes);
}

void Ours(const unsigned char* p, std::size_t n, unsigned char* d) { qlx::Md5Digest(p, n, d); }
void Theirs(const unsigned char* p, std::size_t n, unsigned char* d) { MD5(p, n, d); }
void OursText(const unsigned char* p, std::size_t n, unsigned char* d) {
  qlx::DigestMemory(p, static_cast<std::int64_t>(n), d, static_cast<std::int64_t>(n), qlx::kDigestTextMode);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<std::string> small, large{TextOf(1 << 20, 7)};
  for (unsigned i = 0; i < 64; ++i) small.push_back(TextOf(1024 + (i * 48) % 3073, i));

  // Both digests must agree before they are timed.
  for (const std::string& s : small) {
    unsigned char a[16], b[16];
    Ours(reinterpret_cast<const unsigned char*>(s.data()), s.size(), a);
    Theirs(reinterpret_cast<const unsigned char*>(s.data()), s.size(), b);
    if (std::memcmp(a, b, 16) != 0) {
      std::fprintf(stderr, "md5_bench: the digests differ\n");
      return 2;
    }
  }

  std::vector<double> ourSmall, theirSmall, ourLarge, theirLarge, textSmall, binSmall;
  for (int r = 0; r < rounds; ++r) {
    ourSmall.push_back(NsPerByte(Ours, small, 40));
    theirSmall.push_back(NsPerByte(Theirs, small, 40));
    ourLarge.push_back(NsPerByte(Ours, large, 6));
    theirLarge.push_back(NsPerByte(Theirs, large, 6));
    textSmall.push_back(NsPerByte(OursText, small, 40));
    binSmall.push_back(NsPerByte(Ours, small, 40));
  }
  auto line = [](const char* what, double ours, const char* peer, double theirs) {
    std::printf("%-24s ours %.3f ns/byte, %s %.3f ns/byte: ratio %.3f\n", what, ours, peer, theirs, ours / theirs);
  };
  line("MD5, 1-4 KiB", Median(ourSmall), "OpenSSL", Median(theirSmall));
  line("MD5, 1 MiB", Median(ourLarge), "OpenSSL", Median(theirLarge));
  line("text mode, 1-4 KiB", Median(textSmall), "binary", Median(binSmall));
  return 0;
}
