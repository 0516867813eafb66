#include "crypto/digest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#if defined(__SSE2__) && !defined(QLX_DIGEST_PORTABLE)
#include <emmintrin.h>
#endif

#include "crypto/md5.h"
#include "platform/file_io.h"

namespace qlx {

namespace {

std::atomic<bool> abortFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "AbortFlag is set from signal handlers");

thread_local const std::atomic<bool>* abortSource = nullptr;

bool AbortRequested() {
  return abortSource ? abortSource->load(std::memory_order_relaxed) : AbortFlagSet();
}

void NoProgress(std::int64_t, std::int64_t) {}

ProgressHookFn installedHook = NoProgress;

constexpr std::int64_t kBinaryBlock = 2000;
constexpr std::int64_t kBinaryChunk = 32 * kBinaryBlock;
constexpr int kTextBatch = 2000;
constexpr int kTextBufferSize = 1000;
// Text mode reads the stream in blocks of its own; the results are those of
// a reader that takes one byte per stream call.
constexpr std::int64_t kTextReadBlock = 1 << 16;

constexpr std::array<unsigned char, 256> MakeVisibleTable() {
  std::array<unsigned char, 256> t{};
  for (int b = 0x21; b <= 0x7E; ++b) t[b] = 1;
  return t;
}
constexpr std::array<unsigned char, 256> kVisible = MakeVisibleTable();

// Text mode folds a read block in two passes. Whether a byte changes
// depends only on it and the byte before it: a white byte after a visible
// one (or at the very start) stands for its run and becomes a blank; a white
// byte after a white one is dropped. The first pass copies the block to the
// work buffer with every white byte turned into a blank (in place when the
// block was read into that buffer; bytes already in memory are not copied
// first) and notes, for each group of 32 bytes,
// which of its bytes are dropped; the second copies the groups to the
// canonical buffer with 32-byte moves, one for the group and one more for
// the rest of the group after each dropped byte. No byte is looked at alone
// except in the last, short group of a block. The 2000-byte batches remain
// only as the points of the progress reports: MD5 takes the canonical bytes
// in its own 64-byte blocks, which gives the same digest.
constexpr std::size_t kGroup = 32;
// Bytes the copying may read and write beyond the end of its input and
// output.
constexpr std::size_t kFoldSlack = 2 * kGroup;

// Copies in[0, count) (count at most 32) to out with its white bytes
// blanked and returns the mask of its white bytes, bit i for byte i. in and
// out are the same or do not overlap.
inline std::uint32_t BlankBytes(const unsigned char* in, unsigned char* out, std::size_t count) {
  std::uint32_t white = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = in[i];
    const std::uint32_t w = !kVisible[b];
    out[i] = w ? ' ' : b;
    white |= w << i;
  }
  return white;
}

#if defined(__SSE2__) && !defined(QLX_DIGEST_PORTABLE)
// 16 bytes copied to out with the white ones turned into blanks; returns
// the mask of the visible ones. Visible is 0x21 <= b <= 0x7E, that is
// b + 1 > 0x21 as signed bytes (0x7F and up wrap to negative or zero): one
// compare. A visible byte is above 0x20, a white one masked to 0, so the
// unsigned maximum with 0x20 blanks exactly the white ones.
inline std::uint32_t Blank16(const unsigned char* in, unsigned char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i visible = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_max_epu8(_mm_and_si128(v, visible), _mm_set1_epi8(0x20)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(visible));
}
inline std::uint32_t BlankGroup(const unsigned char* in, unsigned char* out) {
  return ~(Blank16(in, out) | Blank16(in + 16, out + 16) << 16);
}
#else
inline std::uint32_t BlankGroup(const unsigned char* in, unsigned char* out) { return BlankBytes(in, out, kGroup); }
#endif

// The folding of one text-mode digest. MD5 is bound by the latency of its
// rounds and leaves most of the processor idle; handing it one 64-byte block
// after every two groups lets the folding run in that idle time.
class TextFolder {
 public:
  TextFolder(Md5& md5, std::int64_t total) : md5_(md5), total_(total) {}

  // Folds in[0, count), the input bytes numbered from `base`, by way of
  // work[0, count): in itself, or a buffer that does not overlap it, with
  // kFoldSlack readable bytes after it (nothing past count is read from
  // in). Reports each full batch; false when the user aborted.
  bool Add(const unsigned char* in, unsigned char* work, std::size_t count, std::int64_t base) {
    // The state lives in locals while a block is folded: the byte stores
    // of the copies could otherwise change the members, as far as the
    // compiler can tell, which would reload them after every store.
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    std::uint32_t inRun = inRun_;
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t n = std::min(kGroup, count - g * kGroup);
      const std::size_t at = g * kGroup;
      const std::uint32_t white = n == kGroup ? BlankGroup(in + at, work + at) : BlankBytes(in + at, work + at, n);
      dropped_[g] = white & (white << 1 | inRun);
      inRun = white >> (n - 1) & 1;
    }
    inRun_ = inRun;
    std::size_t len = len_, hashed = hashed_, batchLen = batchLen_;
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t n = std::min(kGroup, count - g * kGroup);
      const std::uint32_t dropped = dropped_[g];
      const std::size_t kept = CopyGroup(work + g * kGroup, n, dropped, canon_ + len);
      const std::size_t room = static_cast<std::size_t>(kTextBatch) - batchLen;
      if (kept >= room) {
        // The batch fills inside this group, at its room-th kept byte.
        std::uint32_t keptBits = ~dropped;
        for (std::size_t i = 1; i < room; ++i) keptBits &= keptBits - 1;
        ProgressHook(base + static_cast<std::int64_t>(g * kGroup) + std::countr_zero(keptBits), total_);
        if (AbortRequested()) return false;
        batchLen = kept - room;
      } else {
        batchLen += kept;
      }
      len += kept;
      if (len - hashed >= 64) {
        md5_.UpdateBlocks(canon_ + hashed, 1);
        hashed += 64;
        if (hashed >= kCanonKeep) {
          std::memmove(canon_, canon_ + hashed, len - hashed);
          len -= hashed;
          hashed = 0;
        }
      }
    }
    len_ = len;
    hashed_ = hashed;
    batchLen_ = batchLen;
    return true;
  }

  void Finish(unsigned char digestOut[16]) {
    md5_.Update(std::span(canon_ + hashed_, len_ - hashed_));
    if (!inRun_) md5_.Update(" ", 1);
    md5_.Final(digestOut);
  }

 private:
  // Copies one group's kept bytes to out (which has room for kFoldSlack
  // bytes: the moves write scratch bytes past the result) and returns
  // their number, counted by the loop itself: std::popcount is a library
  // call on processors without the instruction, which the build may not
  // assume.
  static std::size_t CopyGroup(const unsigned char* group, std::size_t n, std::uint32_t d, unsigned char* out) {
    std::memcpy(out, group, kGroup);
    std::size_t removed = 0;
    for (; d; d &= d - 1) {
      // The rest of the group after the dropped byte, one more byte back.
      const std::size_t from = static_cast<unsigned>(std::countr_zero(d)) + 1u;
      ++removed;
      std::memcpy(out + (from - removed), group + from, kGroup);
    }
    return n - removed;
  }

  // The canonical bytes not yet hashed move back to the start of the
  // buffer once this many are hashed; the buffer stays in the first-level
  // cache.
  static constexpr std::size_t kCanonKeep = 4096;

  Md5& md5_;
  std::int64_t total_;
  std::uint32_t inRun_ = 0;   // the byte before was white
  std::size_t batchLen_ = 0;  // canonical bytes of the current batch
  std::uint32_t dropped_[kTextReadBlock / kGroup];
  // Not cleared: only bytes written by the copies are hashed or moved.
  unsigned char canon_[kCanonKeep + 64 + 2 * kFoldSlack];
  std::size_t len_ = 0, hashed_ = 0;
};

// Where a digest reads: a stream, or bytes already in memory (which are
// handed out where they lie, without a copy, when the caller only reads).
class StreamSource {
 public:
  explicit StreamSource(std::FILE* file) : file_(file) {}
  std::size_t Read(unsigned char* to, std::size_t want) { return std::fread(to, 1, want, file_); }
  const unsigned char* Fetch(unsigned char* buffer, std::size_t want, std::size_t* got) {
    *got = Read(buffer, want);
    return buffer;
  }
  bool Ended() const { return std::feof(file_) || std::ferror(file_); }
  bool Failed() const { return std::ferror(file_) != 0; }
  static constexpr bool kNeedsChunkBuffer = true;

 private:
  std::FILE* file_;
};

class MemorySource {
 public:
  MemorySource(const unsigned char* data, std::int64_t size) : data_(data), size_(size > 0 ? size : 0) {}
  const unsigned char* Fetch(unsigned char*, std::size_t want, std::size_t* got) {
    const std::int64_t left = size_ - pos_;
    *got = static_cast<std::int64_t>(want) < left ? want : static_cast<std::size_t>(left);
    if (*got < want) ended_ = true;  // as a stream's end-of-file after a short read
    const unsigned char* at = data_ + pos_;
    pos_ += static_cast<std::int64_t>(*got);
    return at;
  }
  bool Ended() const { return ended_; }
  bool Failed() const { return false; }
  static constexpr bool kNeedsChunkBuffer = false;

 private:
  const unsigned char* data_;
  std::int64_t size_;
  std::int64_t pos_ = 0;
  bool ended_ = false;
};

// The buffers of a digest, kept by each thread for its next digest: a small
// file's digest would otherwise cost more in allocations than in hashing.
// A digest started while another runs on the same thread (the progress hook
// lets other work run) gets buffers of its own.
struct DigestScratch {
  std::unique_ptr<unsigned char[]> textBlock;  // kTextReadBlock + kFoldSlack, zeroed once
  std::unique_ptr<unsigned char[]> chunk;      // kBinaryChunk
  bool busy = false;
};

class ScratchLease {
 public:
  ScratchLease() {
    thread_local DigestScratch kept;
    if (!kept.busy) {
      scratch_ = &kept;
      kept.busy = true;
    } else {
      scratch_ = &own_;
    }
  }
  ~ScratchLease() {
    if (scratch_ != &own_) scratch_->busy = false;
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;

  // The slack beyond a block is zeroed so that the folding never reads
  // undefined bytes; what a digest leaves in it does not matter.
  unsigned char* TextBlock() {
    if (!scratch_->textBlock) scratch_->textBlock.reset(new unsigned char[kTextReadBlock + kFoldSlack]());
    return scratch_->textBlock.get();
  }
  unsigned char* Chunk() {
    if (!scratch_->chunk) scratch_->chunk.reset(new unsigned char[kBinaryChunk]);
    return scratch_->chunk.get();
  }

 private:
  DigestScratch own_;
  DigestScratch* scratch_;
};

template <class Source>
std::int64_t DigestTextMode(Source& source, Md5& md5, std::int64_t limit, std::int64_t total,
                            unsigned char digestOut[16]) {
  ScratchLease scratch;
  unsigned char* const block = scratch.TextBlock();
  TextFolder folder(md5, total);
  std::int64_t consumed = 0;
  while (consumed < limit) {
    // Ask for one byte beyond the limit, as a byte-by-byte reader that
    // stops on reaching the limit reads (and drops) one more.
    const std::int64_t remaining = limit - consumed;
    const std::size_t want = static_cast<std::size_t>(remaining >= kTextReadBlock ? kTextReadBlock : remaining + 1);
    std::size_t got = 0;
    const unsigned char* const bytes = source.Fetch(block, want, &got);
    const std::size_t usable = static_cast<std::int64_t>(got) < remaining ? got : static_cast<std::size_t>(remaining);
    if (!folder.Add(bytes, block, usable, consumed)) return kDigestAborted;
    consumed += static_cast<std::int64_t>(usable);
    if (got < want) break;  // end of file or a read error
  }
  if (source.Failed()) return kDigestReadError;
  folder.Finish(digestOut);
  return consumed;
}

// Reads the source in chunks of whole blocks and hands them out as the
// 2000-byte blocks of the digest: the progress reports, the abort test and
// every result are those of one read per block, at a fraction of the stream
// calls.
template <class Source>
std::int64_t DigestBinaryMode(Source& source, Md5& md5, std::int64_t limit, std::int64_t total,
                              unsigned char digestOut[16]) {
  ScratchLease scratch;
  unsigned char* const buffer = Source::kNeedsChunkBuffer ? scratch.Chunk() : nullptr;
  std::int64_t done = 0;
  while (done < limit && !source.Ended()) {
    const std::size_t chunkWant = static_cast<std::size_t>(std::min(limit - done, kBinaryChunk));
    std::size_t chunkGot = 0;
    const unsigned char* const chunk = source.Fetch(buffer, chunkWant, &chunkGot);
    const bool streamEnded = chunkGot < chunkWant;  // end of file or a read error
    std::size_t off = 0;
    for (;;) {
      const std::size_t want = static_cast<std::size_t>(std::min(limit - done, kBinaryBlock));
      const std::size_t got = std::min(want, chunkGot - off);
      ProgressHook(done, total);
      if (AbortRequested()) return kDigestAborted;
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
  if (source.Failed()) return kDigestReadError;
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

ScopedAbortSource::ScopedAbortSource(const std::atomic<bool>* source) : before_(abortSource) {
  abortSource = source;
}

ScopedAbortSource::~ScopedAbortSource() { abortSource = before_; }

void SetAbortFlag() { abortFlag.store(true, std::memory_order_relaxed); }
void ClearAbortFlag() { abortFlag.store(false, std::memory_order_relaxed); }
bool AbortFlagSet() { return abortFlag.load(std::memory_order_relaxed); }

void SetProgressHook(ProgressHookFn hook) { installedHook = hook ? hook : NoProgress; }

void ProgressHook(std::int64_t done, std::int64_t total) { installedHook(done, total); }

std::int64_t DigestFile(std::FILE* file, unsigned char digestOut[16], std::int64_t limit, int flags) {
  const std::int64_t start = platform::StreamPosition(file);
  if (start < 0) return kDigestTellFailed;
  if (!platform::SeekStream(file, 0, true)) return kDigestSeekEndFailed;
  const std::int64_t size = platform::StreamPosition(file);
  if (size < 0) return kDigestEndTellFailed;
  if (!platform::SeekStream(file, start)) return kDigestSeekBackFailed;
  const std::int64_t total = limit < size ? limit : static_cast<std::int64_t>(size);

  Md5 md5;
  if (!abortSource) ClearAbortFlag();
  StreamSource source(file);
  if (flags & kDigestTextMode) return DigestTextMode(source, md5, limit, total, digestOut);
  return DigestBinaryMode(source, md5, limit, total, digestOut);
}

std::int64_t DigestMemory(const unsigned char* data, std::int64_t size, unsigned char digestOut[16],
                          std::int64_t limit, int flags) {
  const std::int64_t total = limit < size ? limit : size;
  Md5 md5;
  if (!abortSource) ClearAbortFlag();
  MemorySource source(data, size);
  if (flags & kDigestTextMode) return DigestTextMode(source, md5, limit, total, digestOut);
  return DigestBinaryMode(source, md5, limit, total, digestOut);
}

// Texts in memory are short (certificate and signer texts): a byte loop.
void DigestText(const char* text, unsigned char digestOut[16]) {
  Md5 md5;
  unsigned char buffer[kTextBufferSize];
  int len = 0;
  bool inRun = false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const bool white = !kVisible[*p];
    if (white && inRun) continue;
    buffer[len++] = white ? ' ' : *p;
    inRun = white;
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
