// Test-only: plain byte-by-byte digests that the fast DigestFile and
// DigestText must match, and the comparison that the digest tests and the
// digest fuzz target share. Text mode reads one byte per stream call and
// folds it with a run flag, binary mode reads 2000-byte blocks: the
// algorithm as first written, kept here so that every faster version is
// checked against it.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "crypto/digest.h"
#include "crypto/md5.h"

namespace qlx::oracle {

using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct Outcome {
  std::int64_t result = 0;
  unsigned char digest[16] = {};
  Reports reports;
};

inline bool IsWhite(unsigned char b) { return b < 0x21 || b > 0x7E; }

// The canonical text of bytes: visible bytes kept, each white run one
// blank, a final blank unless the bytes end in a white run.
inline std::string Canonical(const std::string& bytes) {
  std::string out;
  bool inRun = false;
  for (unsigned char b : bytes) {
    if (!IsWhite(b)) {
      out += static_cast<char>(b);
      inRun = false;
    } else if (!inRun) {
      out += ' ';
      inRun = true;
    }
  }
  if (!inRun) out += ' ';
  return out;
}

// DigestFile step by step from the file's current position. The reports
// are recorded instead of calling the installed hook; after report number
// `abortAtReport` (1 the first; 0 never) the user has asked to abort.
inline Outcome DigestFile(std::FILE* file, std::int64_t limit, int flags, int abortAtReport) {
  Outcome out;
  const off_t start = ftello(file);
  if (start < 0) return out.result = kDigestTellFailed, out;
  if (fseeko(file, 0, SEEK_END) != 0) return out.result = kDigestSeekEndFailed, out;
  const off_t size = ftello(file);
  if (size < 0) return out.result = kDigestEndTellFailed, out;
  if (fseeko(file, start, SEEK_SET) != 0) return out.result = kDigestSeekBackFailed, out;
  const std::int64_t total = limit < size ? limit : static_cast<std::int64_t>(size);
  auto report = [&](std::int64_t done) {
    out.reports.emplace_back(done, total);
    return static_cast<int>(out.reports.size()) == abortAtReport;
  };
  Md5 md5;
  if (flags & kDigestTextMode) {
    unsigned char canon[2000];
    int len = 0;
    bool inRun = false;
    std::int64_t consumed = 0;
    for (;;) {
      unsigned char b;
      if (std::fread(&b, 1, 1, file) != 1 || std::feof(file) || std::ferror(file) || consumed >= limit) break;
      if (!IsWhite(b)) {
        canon[len++] = b;
        inRun = false;
      } else if (!inRun) {
        canon[len++] = ' ';
        inRun = true;
      }
      if (len == 2000) {
        if (report(consumed)) return out.result = kDigestAborted, out;
        md5.Update(canon, 2000);
        len = 0;
      }
      ++consumed;
    }
    if (std::ferror(file)) return out.result = kDigestReadError, out;
    md5.Update(canon, static_cast<std::size_t>(len));
    if (!inRun) md5.Update(" ", 1);
    md5.Final(out.digest);
    out.result = consumed;
    return out;
  }
  unsigned char block[2000];
  std::int64_t done = 0;
  while (done < limit && !std::feof(file) && !std::ferror(file)) {
    const std::size_t want = static_cast<std::size_t>(limit - done < 2000 ? limit - done : 2000);
    const std::size_t got = std::fread(block, 1, want, file);
    if (report(done)) return out.result = kDigestAborted, out;
    if (got == 0) return out.result = kDigestEmptyRead, out;
    md5.Update(block, got);
    done += static_cast<std::int64_t>(got);
  }
  if (std::ferror(file)) return out.result = kDigestReadError, out;
  md5.Final(out.digest);
  out.result = done;
  return out;
}

// The same digest by the real DigestFile, with a hook that records the
// reports and sets AbortFlag at report `abortAtReport`. Installs its own
// hook and puts the no-op hook back.
namespace detail {
inline Reports* recording = nullptr;
inline int abortAt = 0;
inline void Record(std::int64_t done, std::int64_t total) {
  recording->emplace_back(done, total);
  if (static_cast<int>(recording->size()) == abortAt) SetAbortFlag();
}
}  // namespace detail

inline Outcome RealDigestFile(std::FILE* file, std::int64_t limit, int flags, int abortAtReport) {
  Outcome out;
  detail::recording = &out.reports;
  detail::abortAt = abortAtReport;
  SetProgressHook(detail::Record);
  out.result = qlx::DigestFile(file, out.digest, limit, flags);
  SetProgressHook(nullptr);
  detail::recording = nullptr;
  return out;
}

// The same by the real DigestMemory over `bytes`.
inline Outcome RealDigestMemory(const std::string& bytes, std::int64_t limit, int flags, int abortAtReport) {
  Outcome out;
  detail::recording = &out.reports;
  detail::abortAt = abortAtReport;
  SetProgressHook(detail::Record);
  out.result = qlx::DigestMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<std::int64_t>(bytes.size()), out.digest, limit, flags);
  SetProgressHook(nullptr);
  detail::recording = nullptr;
  return out;
}

// The first difference of `got` from `expect`, or an empty text when they
// agree in result, reports and (for a count) digest.
inline std::string Difference(const Outcome& got, const Outcome& expect) {
  if (got.result != expect.result) {
    return "result " + std::to_string(got.result) + ", expected " + std::to_string(expect.result);
  }
  if (got.reports != expect.reports) {
    std::string s = "reports differ: " + std::to_string(got.reports.size()) + " against " +
                    std::to_string(expect.reports.size());
    for (std::size_t i = 0; i < got.reports.size() && i < expect.reports.size(); ++i) {
      if (got.reports[i] != expect.reports[i]) {
        s += "; #" + std::to_string(i) + " (" + std::to_string(got.reports[i].first) + ", " +
             std::to_string(got.reports[i].second) + ") against (" + std::to_string(expect.reports[i].first) +
             ", " + std::to_string(expect.reports[i].second) + ")";
        break;
      }
    }
    return s;
  }
  if (got.result >= 0 && !std::equal(got.digest, got.digest + 16, expect.digest)) return "digest differs";
  return "";
}

// Runs both from the file's current position and describes the first
// difference ("" when none).
inline std::string Compare(std::FILE* file, std::int64_t limit, int flags, int abortAtReport) {
  const off_t start = ftello(file);
  const Outcome expect = DigestFile(file, limit, flags, abortAtReport);
  if (fseeko(file, start, SEEK_SET) != 0) return "cannot seek back";
  return Difference(RealDigestFile(file, limit, flags, abortAtReport), expect);
}

// The step-by-step digest of `file` from its start against DigestMemory over
// `bytes`, the file's contents.
inline std::string CompareMemory(std::FILE* file, const std::string& bytes, std::int64_t limit, int flags,
                                 int abortAtReport) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return "cannot seek to the start";
  const Outcome expect = DigestFile(file, limit, flags, abortAtReport);
  return Difference(RealDigestMemory(bytes, limit, flags, abortAtReport), expect);
}

}  // namespace qlx::oracle
