// For the window benchmark (qlver_bench.sh) only: it holds the test
// signer's private key and is never installed.
//
// qlver_bench_file OUT [SIZE_MIB] [text|binary]: writes a signed file like
// the reference files (signed by the test signer, no certificate data) whose
// original is SIZE_MIB MiB (512 by default) of text lines with blanks, tabs
// and CR LF line ends, signed in text mode (or binary mode).
//
// qlver_bench_file --check FILE: checks FILE with the window's check driver
// and no window (no progress hook) and prints how long VerifySignedFile took
// in milliseconds, measured as qlver measures it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "testing/signedfile/signed_file_writer.h"
#include "platform/files.h"
#include "verifier/check_session.h"

namespace {

int Check(const char* file) {
  qlx::CheckSession session;
  session.builder.isTrusted = [](const qlx::BigNum&, std::int32_t, std::int32_t) { return false; };
  session.ReserveTemporaryFiles(qlx::platform::SystemTempFolder());
  session.currentFile = file;
  std::chrono::steady_clock::time_point start;
  long long ms = -1;
  qlx::CheckUi ui;
  ui.beforeVerify = [&] { start = std::chrono::steady_clock::now(); };
  ui.afterVerify = [&] {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  session.StartCheck(ui);
  session.DeleteTemporaryFiles();
  std::printf("%lld\n", ms);
  return ms >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qlver_bench_file OUT [SIZE_MIB] [text|binary]\n       qlver_bench_file --check FILE\n");
    return 2;
  }
  if (std::string(argv[1]) == "--check") return argc == 3 ? Check(argv[2]) : 2;
  const long long mib = argc > 2 ? std::atoll(argv[2]) : 512;
  const bool text = argc <= 3 || std::string(argv[3]) != "binary";
  static const char* words[] = {"the", "verifier", "checks", "a", "signed", "file", "and", "its",
                                "digest,", "Quillseal", "1024-bit", "signature;", "text", "mode",
                                "folds", "white", "space", "(MD5)", "x"};
  std::mt19937 rng(7);
  std::string pattern;
  while (pattern.size() < (1u << 20)) {
    const int n = 4 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      pattern += words[rng() % 19];
      pattern += rng() % 9 == 0 ? "  " : rng() % 13 == 0 ? "\t" : " ";
    }
    pattern += "\r\n";
  }
  qlx::testing::SignedFileParts parts;
  parts.typeLetter = text ? 'T' : 'A';
  parts.name = text ? "bench.txt" : "bench.bin";
  parts.original.reserve(static_cast<std::size_t>(mib) << 20);
  while (parts.original.size() < (static_cast<std::size_t>(mib) << 20)) parts.original += pattern;
  parts.original.resize(static_cast<std::size_t>(mib) << 20);
  const std::string bytes = qlx::testing::MakeSignedFile(parts).bytes;
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes, %s mode\n", argv[1], bytes.size(), text ? "text" : "binary");
  return 0;
}
