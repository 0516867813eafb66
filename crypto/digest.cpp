#include "crypto/digest.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <memory>

#include "crypto/md5.h"

namespace qlx {

int AbortFlag = 0;

namespace {

void NoProgress(std::int64_t, std::int64_t) {}

ProgressHookFn installedHook = NoProgress;

constexpr std::int64_t kBinaryBlock = 2000;
constexpr std::int64_t kBinaryChunk = 32 * kBinaryBlock;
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

// The folding keeps visible bytes and turns each white run into one blank:
// a byte is written when it is visible or when the byte before it was
// (`prevVisible` starts at 1: a white run at the very start gives a blank
// too). The function folds `count` bytes into out[len ..] and returns the new
// length; out needs room for len + count bytes. Written this way the only
// state carried from byte to byte is the length, which keeps the per-byte
// loop short.
inline int FoldBytes(const unsigned char* in, std::size_t count, unsigned char* out, int len,
                     unsigned& prevVisible) {
  unsigned prev = prevVisible;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = in[i];
    const unsigned visible = kVisible[c];
    out[len] = visible ? c : ' ';
    len += static_cast<int>(visible | prev);
    prev = visible;
  }
  prevVisible = prev;
  return len;
}

std::int64_t DigestTextMode(std::FILE* file, Md5& md5, std::int64_t limit, std::int64_t total,
                            unsigned char digestOut[16]) {
  // Per call, not static: the progress hook lets other work run in the
  // middle of a digest, and that work may digest too.
  std::unique_ptr<unsigned char[]> blockBuffer(new unsigned char[kTextReadBlock]);
  unsigned char* const block = blockBuffer.get();
  unsigned char canon[kTextBatch];
  int len = 0;
  unsigned prevVisible = 1;
  std::int64_t consumed = 0;
  while (consumed < limit) {
    // Ask for one byte beyond the limit, as a byte-by-byte reader that
    // stops on reaching the limit reads (and drops) one more.
    const std::int64_t remaining = limit - consumed;
    const std::size_t want = static_cast<std::size_t>(remaining >= kTextReadBlock ? kTextReadBlock : remaining + 1);
    const std::size_t got = std::fread(block, 1, want, file);
    const std::size_t usable = static_cast<std::int64_t>(got) < remaining ? got : static_cast<std::size_t>(remaining);
    std::size_t pos = 0;
    while (pos < usable) {
      // Each byte adds at most one canonical byte, so the batch can fill
      // only at the last byte of this run.
      const std::size_t run = std::min(usable - pos, static_cast<std::size_t>(kTextBatch - len));
      len = FoldBytes(block + pos, run, canon, len, prevVisible);
      pos += run;
      if (len == kTextBatch) {
        ProgressHook(consumed + static_cast<std::int64_t>(pos) - 1, total);
        if (AbortFlag) return kDigestAborted;
        md5.Update(canon, kTextBatch);
        len = 0;
      }
    }
    consumed += static_cast<std::int64_t>(usable);
    if (got < want) break;  // end of file or a read error
  }
  if (std::ferror(file)) return kDigestReadError;
  md5.Update(canon, static_cast<std::size_t>(len));
  if (prevVisible) md5.Update(" ", 1);
  md5.Final(digestOut);
  return consumed;
}

// Reads the stream in chunks of whole blocks and hands them out as the
// 2000-byte blocks of the digest: the progress reports, the abort test and
// every result are those of one read per block, at a fraction of the stream
// calls.
std::int64_t DigestBinaryMode(std::FILE* file, Md5& md5, std::int64_t limit, std::int64_t total,
                              unsigned char digestOut[16]) {
  std::unique_ptr<unsigned char[]> chunkBuffer(new unsigned char[kBinaryChunk]);
  unsigned char* const chunk = chunkBuffer.get();
  std::int64_t done = 0;
  while (done < limit && !std::feof(file) && !std::ferror(file)) {
    const std::size_t chunkWant = static_cast<std::size_t>(std::min(limit - done, kBinaryChunk));
    const std::size_t chunkGot = std::fread(chunk, 1, chunkWant, file);
    const bool streamEnded = chunkGot < chunkWant;  // end of file or a read error
    std::size_t off = 0;
    for (;;) {
      const std::size_t want = static_cast<std::size_t>(std::min(limit - done, kBinaryBlock));
      const std::size_t got = std::min(want, chunkGot - off);
      ProgressHook(done, total);
      if (AbortFlag) return kDigestAborted;
      if (got == 0) return kDigestEmptyRead;
      md5.Update(chunk + off, got);
      done += static_cast<std::int64_t>(got);
      off += got;
      if (got < want) break;                     // a short block: the stream has ended
      if (off < chunkGot) continue;              // more blocks in this chunk
      if (streamEnded && done < limit) continue; // the next block's read yields nothing
      break;
    }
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
  unsigned char buffer[kTextBufferSize];
  int len = 0;
  unsigned prevVisible = 1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    len = FoldBytes(p, 1, buffer, len, prevVisible);
    if (len == kTextBufferSize) {
      md5.Update(buffer, kTextBufferSize);
      len = 0;
    }
  }
  md5.Update(buffer, static_cast<std::size_t>(len));
  if (prevVisible) md5.Update(" ", 1);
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
