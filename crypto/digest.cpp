#include "crypto/digest.h"

#include <sys/types.h>

#include <array>

#include "crypto/md5.h"

namespace qlx {

int AbortFlag = 0;

namespace {

void NoProgress(std::int64_t, std::int64_t) {}

ProgressHookFn installedHook = NoProgress;

constexpr std::int64_t kBinaryBlock = 2000;
constexpr int kTextBatch = 2000;
constexpr int kTextBufferSize = 1000;
// Text mode reads the stream through a block of its own and hands the bytes
// out one at a time; the block only saves per-byte stream calls.
constexpr std::int64_t kTextReadBlock = 1 << 16;

constexpr std::array<unsigned char, 256> MakeVisibleTable() {
  std::array<unsigned char, 256> t{};
  for (int b = 0x21; b <= 0x7E; ++b) t[b] = 1;
  return t;
}
constexpr std::array<unsigned char, 256> kVisible = MakeVisibleTable();

// Folds white runs to one blank. Appends the canonical form of one byte to
// out[len] (out needs one byte of room beyond len) and returns the new length.
inline int FoldByte(unsigned char c, unsigned char* out, int len, unsigned& inRun) {
  const unsigned visible = kVisible[c];
  out[len] = visible ? c : ' ';
  len += static_cast<int>(visible | (inRun ^ 1u));
  inRun = visible ^ 1u;
  return len;
}

std::int64_t DigestTextMode(std::FILE* file, Md5& md5, std::int64_t limit, std::int64_t total,
                            unsigned char digestOut[16]) {
  static thread_local unsigned char block[kTextReadBlock];
  unsigned char canon[kTextBatch + 1];
  int len = 0;
  unsigned inRun = 0;
  std::int64_t consumed = 0;
  while (consumed < limit) {
    // Ask for one byte beyond the limit, as a byte-by-byte reader that
    // stops on reaching the limit reads (and drops) one more.
    const std::int64_t remaining = limit - consumed;
    const std::size_t want = static_cast<std::size_t>(remaining >= kTextReadBlock ? kTextReadBlock : remaining + 1);
    const std::size_t got = std::fread(block, 1, want, file);
    const std::int64_t usable = static_cast<std::int64_t>(got) < remaining ? static_cast<std::int64_t>(got) : remaining;
    for (std::int64_t i = 0; i < usable; ++i) {
      len = FoldByte(block[i], canon, len, inRun);
      if (len == kTextBatch) {
        ProgressHook(consumed + i, total);
        if (AbortFlag) return kDigestAborted;
        md5.Update(canon, kTextBatch);
        len = 0;
      }
    }
    consumed += usable;
    if (got < want) break;  // end of file or a read error
  }
  if (std::ferror(file)) return kDigestReadError;
  md5.Update(canon, static_cast<std::size_t>(len));
  if (!inRun) md5.Update(" ", 1);
  md5.Final(digestOut);
  return consumed;
}

std::int64_t DigestBinaryMode(std::FILE* file, Md5& md5, std::int64_t limit, std::int64_t total,
                              unsigned char digestOut[16]) {
  unsigned char block[kBinaryBlock];
  std::int64_t done = 0;
  while (done < limit && !std::feof(file) && !std::ferror(file)) {
    const std::size_t want = static_cast<std::size_t>(limit - done < kBinaryBlock ? limit - done : kBinaryBlock);
    const std::size_t got = std::fread(block, 1, want, file);
    ProgressHook(done, total);
    if (AbortFlag) return kDigestAborted;
    if (got == 0) return kDigestEmptyRead;
    md5.Update(block, got);
    done += static_cast<std::int64_t>(got);
  }
  if (std::ferror(file)) return kDigestReadError;
  md5.Final(digestOut);
  return done;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void SetProgressHook(ProgressHookFn hook) { installedHook = hook ? hook : NoProgress; }

void ProgressHook(std::int64_t done, std::int64_t total) { installedHook(done, total); }

std::int64_t DigestFile(std::FILE* file, unsigned char digestOut[16], std::int64_t limit, int flags) {
  const off_t start = ftello(file);
  if (start < 0) return kDigestTellFailed;
  if (fseeko(file, 0, SEEK_END) != 0) return kDigestSeekEndFailed;
  const off_t size = ftello(file);
  if (size < 0) return kDigestEndTellFailed;
  if (fseeko(file, start, SEEK_SET) != 0) return kDigestSeekBackFailed;
  const std::int64_t total = limit < size ? limit : static_cast<std::int64_t>(size);

  Md5 md5;
  AbortFlag = 0;
  if (flags & kDigestTextMode) return DigestTextMode(file, md5, limit, total, digestOut);
  return DigestBinaryMode(file, md5, limit, total, digestOut);
}

void DigestText(const char* text, unsigned char digestOut[16]) {
  Md5 md5;
  unsigned char buffer[kTextBufferSize + 1];
  int len = 0;
  unsigned inRun = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    len = FoldByte(*p, buffer, len, inRun);
    if (len == kTextBufferSize) {
      md5.Update(buffer, kTextBufferSize);
      len = 0;
    }
  }
  md5.Update(buffer, static_cast<std::size_t>(len));
  if (!inRun) md5.Update(" ", 1);
  md5.Final(digestOut);
}

int KeyedFileDigest(const std::string& path, const unsigned char key[16], unsigned char digestOut[16]) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  Md5 md5;
  unsigned char chunk[16];
  while (!std::feof(file)) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (std::ferror(file)) {
      std::fclose(file);
      return -2;
    }
    md5.Update(chunk, got);
    md5.Update(key, 16);
  }
  std::fclose(file);
  md5.Final(digestOut);
  return 0;
}

void HexToBytes(const char* text, unsigned char out[16]) {
  bool ended = false;
  for (int i = 0; i < 16; ++i) {
    int hi = -1, lo = -1;
    if (!ended && text[2 * i] == '\0') ended = true;
    if (!ended) {
      hi = HexValue(text[2 * i]);
      if (text[2 * i + 1] == '\0') ended = true;
      else lo = HexValue(text[2 * i + 1]);
    }
    out[i] = hi >= 0 && lo >= 0 ? static_cast<unsigned char>(hi << 4 | lo) : 0;
  }
}

}  // namespace qlx
