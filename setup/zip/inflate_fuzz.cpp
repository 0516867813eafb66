// libFuzzer target for the Deflate decoder (built with -DQLX_FUZZ=ON and
// clang, run by hand). The input's first byte sets how short the source's
// reads are; the rest is the compressed data. Besides the sanitizers'
// checks, every piece must be 1 to 32768 bytes, and whenever zlib also
// decodes the data completely the two outputs must agree.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/zip/inflate.h"

namespace {

struct FuzzSource : qlx::InflateSource {
  const std::uint8_t* data;
  std::size_t size, pos = 0, most;
  long Read(unsigned char* buffer, std::size_t n) override {
    if (n != qlx::kInflateInputBlock) std::abort();
    std::size_t k = std::min(std::min(n, size - pos), most);
    std::memcpy(buffer, data + pos, k);
    pos += k;
    return static_cast<long>(k);
  }
  void Consumed(std::size_t bytes) override {
    consumed += bytes;
    if (consumed > pos) std::abort();  // cannot have used more than it was given
  }
  std::size_t consumed = 0;
};

struct FuzzSink : qlx::InflateSink {
  std::string out;
  bool Write(const unsigned char* p, std::size_t n) override {
    if (n == 0 || n > qlx::kInflateWindowSize) std::abort();
    if (out.size() < (64u << 20)) out.append(reinterpret_cast<const char*>(p), n);
    total += n;
    return true;
  }
  std::size_t total = 0;
};

// zlib's raw inflate of the same bytes; true when it reached the final
// block's end.
bool ZlibInflate(const std::uint8_t* data, std::size_t size, std::string* out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  unsigned char buf[65536];
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out->append(reinterpret_cast<const char*>(buf), sizeof buf - z.avail_out);
  } while (rc == Z_OK && out->size() < (64u << 20));
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::size_t kMost[8] = {4096, 4096, 4096, 4096, 1, 7, 333, 4095};
  FuzzSource source;
  source.data = data + 1;
  source.size = size - 1;
  source.most = kMost[data[0] & 7];
  FuzzSink sink;
  const qlx::InflateStatus status = qlx::Inflate(source, sink);
  if (status == qlx::InflateStatus::Ok && sink.total > (64u << 20)) return 0;

  std::string expected;
  const bool zlibOk = ZlibInflate(data + 1, size - 1, &expected);
  if (status == qlx::InflateStatus::Ok && zlibOk && expected != sink.out) std::abort();
  return 0;
}
