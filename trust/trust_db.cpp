/*
 * Converts between trust.db bytes and a TrustMap. Both ReadTrustDb overloads wrap their input in a
 * Source, then ReadFrom runs ReadRecords, where a Reader decodes the fields strictly in file
 * order. A fault travels up as a nonzero code that ends the reading, while the map keeps what was
 * stored before it. WriteTrustDb appends the same fields in the same order to one string, so a
 * change of layout must be made on both sides.
 */
#include "trust/trust_db.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/byte_order.h"
#include "platform/file_io.h"

namespace qlx {

namespace {

constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kFirstClassRef = 0x8001;  // the class that the first record introduced
constexpr std::uint16_t kSchema = 1;
constexpr char kClassName[] = "TrustItem";
// sizeof counts the terminating zero, which is not part of the file: 10 - 1 = 9.
constexpr std::size_t kClassNameLength = sizeof(kClassName) - 1;

// Where the bytes come from. Remaining() is known before anything is read, so
// that no length read from the data can make the reader allocate more than the
// data holds.
class Source {
 public:
  virtual ~Source() = default;
  // Exactly n bytes, or a fault code.
  virtual int Read(void* out, std::size_t n) = 0;
  virtual std::uint64_t Remaining() const = 0;
};

// Borrows the caller's buffer, which must stay valid for as long as this source is read.
class MemorySource : public Source {
 public:
  MemorySource(const unsigned char* data, std::size_t size) : p_(data), left_(size) {}
  int Read(void* out, std::size_t n) override {
    // Checked before copying, so a read that fails takes nothing and leaves the position where it
    // was.
    if (left_ < n) return kTrustDbTruncated;
    // An empty input may come with a null pointer, and memcpy must not be given one even for zero
    // bytes.
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return 0;
  }
  std::uint64_t Remaining() const override { return left_; }

 private:
  const unsigned char* p_;
  std::size_t left_;
};

// Borrows the open file; closing it stays with the caller.
class FileSource : public Source {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {
    platform::FileInfo st;
    const long pos = std::ftell(file);
    // If the position or size is unavailable, or nothing lies beyond the position, left_ stays 0
    // and the first field read ends as kTrustDbTruncated.
    if (pos >= 0 && platform::FileInfoOfDescriptor(platform::DescriptorOf(file), &st) && st.size > pos) {
      left_ = static_cast<std::uint64_t>(st.size - pos);
    }
  }
  int Read(void* out, std::size_t n) override {
    if (left_ < n) return kTrustDbTruncated;
    const std::size_t got = n ? std::fread(out, 1, n, file_) : 0;
    // Counts what really arrived. A file that shrank after its size was taken gives fewer bytes
    // without an error flag, and is then reported as truncated, not as a read error.
    left_ -= got;
    if (got == n) return 0;
    return std::ferror(file_) ? kTrustDbReadError : kTrustDbTruncated;
  }
  std::uint64_t Remaining() const override { return left_; }

 private:
  std::FILE* file_;
  std::uint64_t left_ = 0;
};

class Reader {
 public:
  explicit Reader(Source& source) : src_(source) {}

  // *v is set only when both bytes arrived, so the result must be checked before the value is
  // used. U32 works the same way.
  int U16(std::uint16_t* v) {
    unsigned char b[2];
    if (int rc = src_.Read(b, 2)) return rc;
    *v = LoadLE16(b);
    return 0;
  }
  int U32(std::uint32_t* v) {
    unsigned char b[4];
    if (int rc = src_.Read(b, 4)) return rc;
    *v = LoadLE32(b);
    return 0;
  }
  // `length` bytes as text; the length is checked against what is left
  // before anything is allocated.
  int Bytes(std::uint32_t length, std::string* out) {
    // With a length of 0x7FFFFFFF and 3 bytes left, this returns before the resize.
    if (src_.Remaining() < length) return kTrustDbTruncated;
    out->resize(length);
    return src_.Read(out->data(), length);
  }
  // A length-prefixed string.
  int String(std::string* out) {
    unsigned char b;
    if (int rc = src_.Read(&b, 1)) return rc;
    std::uint32_t length = b;
    // 0xFF is an escape, not a length. The bytes FF FF FF 70 11 01 00 go through both inner steps
    // and give 0x11170 = 70000. A short length in a longer form is accepted too.
    if (b == 0xFF) {
      std::uint16_t w;
      if (int rc = U16(&w)) return rc;
      length = w;
      if (w == 0xFFFE) return kTrustDbBadString;  // never written
      if (w == 0xFFFF) {
        if (int rc = U32(&length)) return rc;
      }
    }
    return Bytes(length, out);
  }

 private:
  Source& src_;
};

// Only increments *stored, so the caller must set it to 0 first. Going through the pointer keeps
// the count even when an allocation throws in the middle of a record.
int ReadRecords(Source& source, TrustMap& map, std::size_t* stored) {
  Reader in(source);
  std::uint16_t count16;
  if (int rc = in.U16(&count16)) return rc;
  std::uint32_t count = count16;
  // FF FF 05 00 01 00 announces 0x10005 = 65541 records.
  if (count16 == 0xFFFF) {
    if (int rc = in.U32(&count)) return rc;
  }

  // The count is not trusted for any allocation: each record is read and
  // stored on its own, and the data running out ends the loop.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key;
    if (int rc = in.String(&key)) return rc;

    std::uint16_t tag;
    if (int rc = in.U16(&tag)) return rc;
    // Only the first record carries the class description; later ones must refer back to it by
    // tag.
    if (i == 0) {
      if (tag != kNewClassTag) return kTrustDbBadClassTag;
      std::uint16_t schema, nameLength;
      if (int rc = in.U16(&schema)) return rc;
      if (int rc = in.U16(&nameLength)) return rc;
      std::string className;
      if (int rc = in.Bytes(nameLength, &className)) return rc;
      if (className != kClassName || schema != kSchema) return kTrustDbBadClass;
    } else if (tag != kFirstClassRef) {
      return kTrustDbBadClassTag;
    }

    // Filled outside the map, so a fault in the middle of a record frees the item and never leaves
    // a partial one in the map.
    auto item = std::make_unique<TrustItem>();
    if (int rc = in.String(&item->name)) return rc;
    for (std::uint32_t& word : item->modulus.w) {
      if (int rc = in.U32(&word)) return rc;
    }
    std::uint32_t from, to;
    if (int rc = in.U32(&from)) return rc;
    if (int rc = in.U32(&to)) return rc;
    // The bits are kept and only the sign is reinterpreted: FF FF FF FF becomes -1.
    item->validFrom = static_cast<std::int32_t>(from);
    item->validTo = static_cast<std::int32_t>(to);
    map.SetAt(std::move(key), std::move(item));
    // Counts records, not distinct keys, so after a repeated key this is greater than map.Count().
    ++*stored;
  }
  return kTrustDbOk;
}

int ReadFrom(Source& source, TrustMap& map, std::size_t* recordsRead) {
  std::size_t stored = 0;
  int rc;
  try {
    rc = ReadRecords(source, map, &stored);
  } catch (const std::bad_alloc&) {
    rc = kTrustDbNoMemory;
  }
  // Set on failure as well, so callers can tell how many records came before the fault.
  if (recordsRead) *recordsRead = stored;
  return rc;
}

// Shifts rather than copying memory, so the output does not depend on the host's byte order:
// 0x8001 becomes 01 80.
void AppendU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void AppendU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

int ReadTrustDb(const unsigned char* data, std::size_t size, TrustMap& map, std::size_t* recordsRead) {
  MemorySource source(data, size);
  return ReadFrom(source, map, recordsRead);
}

int ReadTrustDb(std::FILE* file, TrustMap& map, std::size_t* recordsRead) {
  FileSource source(file);
  return ReadFrom(source, map, recordsRead);
}

void AppendTrustDbString(std::string& out, const std::string& text) {
  const std::size_t n = text.size();
  // 255 cannot use the single byte, since 0xFF is the escape: 254 is written FE, 255 is written FF
  // FF 00.
  if (n < 0xFF) {
    out.push_back(static_cast<char>(n));
  } else {
    out.push_back(static_cast<char>(0xFF));
    // 0xFFFE is left out here because String rejects it as a 16-bit length; that length takes the
    // 32-bit form.
    if (n < 0xFFFE) {
      AppendU16(out, static_cast<std::uint16_t>(n));
    } else {
      AppendU16(out, 0xFFFF);
      AppendU32(out, static_cast<std::uint32_t>(n));
    }
  }
  out.append(text);
}

std::string WriteTrustDb(const TrustMap& map) {
  std::string out;
  const std::size_t n = map.Count();
  if (n < 0xFFFF) {
    AppendU16(out, static_cast<std::uint16_t>(n));
  } else {
    AppendU16(out, 0xFFFF);
    AppendU32(out, static_cast<std::uint32_t>(n));
  }
  bool first = true;
  for (const auto& [key, item] : map) {
    AppendTrustDbString(out, key);
    // The class description follows the key of whichever record comes first in iteration order,
    // not the record added first. An empty map writes none.
    if (first) {
      AppendU16(out, kNewClassTag);
      AppendU16(out, kSchema);
      AppendU16(out, static_cast<std::uint16_t>(kClassNameLength));
      out.append(kClassName, kClassNameLength);
      first = false;
    } else {
      AppendU16(out, kFirstClassRef);
    }
    AppendTrustDbString(out, item.name);
    for (std::uint32_t word : item.modulus.w) AppendU32(out, word);
    AppendU32(out, static_cast<std::uint32_t>(item.validFrom));
    AppendU32(out, static_cast<std::uint32_t>(item.validTo));
  }
  return out;
}

}  // namespace qlx
