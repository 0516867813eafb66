// The contents the benchmarks digest and check, shared by digest_bench and
// check_bench.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace qlx::bench {

// Lines of words with blanks, some double blanks and tabs and CR LF line
// ends: a 4 MiB pattern that repeats.
inline std::string WordsPattern() {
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
  return pattern;
}

// Real prose: the GNU GPL 3 text that every Debian system carries, its lines
// ended by CR LF. Empty when the file is missing.
inline const char kProseSource[] = "/usr/share/common-licenses/GPL-3";
inline std::string ProsePattern() {
  std::string out;
  std::FILE* f = std::fopen(kProseSource, "rb");
  if (!f) return out;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') out += '\r';
    out += static_cast<char>(c);
  }
  std::fclose(f);
  return out;
}

// Writes `bytes` bytes of the pattern repeated (the last copy cut short).
inline bool WriteRepeated(const std::string& path, const std::string& pattern, std::int64_t bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (std::int64_t written = 0; written < bytes;) {
    const std::size_t n = static_cast<std::size_t>(
        bytes - written < static_cast<std::int64_t>(pattern.size()) ? bytes - written : pattern.size());
    if (std::fwrite(pattern.data(), 1, n, f) != n) {
      std::fclose(f);
      return false;
    }
    written += static_cast<std::int64_t>(n);
  }
  return std::fclose(f) == 0;
}

}  // namespace qlx::bench
