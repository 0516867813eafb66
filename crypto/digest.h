// Digests of file stretches in binary and canonical-text mode, of texts in
// memory, and the keyed whole-file digest.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qlx {

// AbortFlag, the process-wide request to abort the running check: set when
// the user asks for it, cleared by DigestFile at its start and tested after
// every progress report. Safe to set from a signal handler or another thread.
void SetAbortFlag();
void ClearAbortFlag();
bool AbortFlagSet();

// A stop request of the calling thread's own, watched by its digests instead
// of AbortFlag (which they then neither read nor clear), so that checks on
// several threads do not clear one another's request. A flag that is set
// stays set until its owner clears it. Lives for the object's scope.
class ScopedAbortSource {
 public:
  explicit ScopedAbortSource(const std::atomic<bool>* source);
  ~ScopedAbortSource();
  ScopedAbortSource(const ScopedAbortSource&) = delete;
  ScopedAbortSource& operator=(const ScopedAbortSource&) = delete;

 private:
  const std::atomic<bool>* before_;
};

using ProgressHookFn = void (*)(std::int64_t done, std::int64_t total);
// Installs the progress hook; nullptr installs the no-op hook.
void SetProgressHook(ProgressHookFn hook);
// Calls the installed hook.
void ProgressHook(std::int64_t done, std::int64_t total);

constexpr int kDigestTextMode = 0x80;

// DigestFile results besides the consumed count.
constexpr std::int64_t kDigestTellFailed = -19;
constexpr std::int64_t kDigestSeekEndFailed = -20;
constexpr std::int64_t kDigestEndTellFailed = -21;
constexpr std::int64_t kDigestSeekBackFailed = -22;
constexpr std::int64_t kDigestReadError = -2;
constexpr std::int64_t kDigestEmptyRead = -3;
constexpr std::int64_t kDigestAborted = -100;

// MD5 over at most `limit` bytes of `file` from its current position;
// flags & kDigestTextMode folds white space (canonical text). Returns the
// number of input bytes consumed or one of the negative codes above.
std::int64_t DigestFile(std::FILE* file, unsigned char digestOut[16], std::int64_t limit, int flags);

// DigestFile over the `size` bytes at `data`, as over a stream of them at
// its start: the same results, progress reports and abort tests.
std::int64_t DigestMemory(const unsigned char* data, std::int64_t size, unsigned char digestOut[16],
                          std::int64_t limit, int flags);

// MD5 of the canonical text of a NUL-terminated text.
void DigestText(const char* text, unsigned char digestOut[16]);

// MD5 of a whole file with `key` absorbed after every 16-byte chunk and after
// the final short (or empty) read. 0, -1 cannot open, -2 read error.
int KeyedFileDigest(const std::string& path, const unsigned char key[16], unsigned char digestOut[16]);

// 32 hexadecimal digits to 16 bytes, first pair first. Pairs that are not
// hexadecimal give 0 bytes; a text shorter than 32 digits leaves the
// remaining bytes 0.
void HexToBytes(const char* text, unsigned char out[16]);

// True for the bytes that text mode keeps (0x21 to 0x7E).
inline bool IsVisibleByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

}  // namespace qlx
