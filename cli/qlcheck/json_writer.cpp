#include "cli/qlcheck/json_writer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "platform/display_text.h"

namespace qlx {
namespace {

// The bytes that go over as they are: printable ASCII but the quote and the
// backslash. A table, as every byte of a report's texts passes this test.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

constexpr char kHex[] = "0123456789abcdef";

// The length of the run of plain bytes at the start of `s`. Eight bytes at a
// time where the machine is little-endian: most of a report is plain text,
// and this runs over every byte of it.
std::size_t PlainRun(std::string_view s) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t k01 = 0x0101010101010101u, k80 = 0x8080808080808080u;
    // The high bit of each byte of x that is below n (bytes of 0x80 and
    // above not included); a borrow can mark bytes above a marked one too,
    // never one below, so the lowest mark is exact.
    const auto below = [](std::uint64_t x, std::uint64_t n) { return (x - n * k01) & ~x & k80; };
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      const std::uint64_t marks = below(x, 0x20) | (x & k80) | below(x ^ (0x7F * k01), 1) |
                                  below(x ^ ('"' * k01), 1) | below(x ^ ('\\' * k01), 1);
      if (marks != 0) return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

// "\u00XX", for a control character (C0, DEL or the C1 control XX).
void AppendUnicodeEscape(std::string& out, unsigned char c) {
  const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
  out.append(esc, sizeof esc);
}

template <typename Int>
void AppendNumber(std::string& out, Int value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

void JsonWriter::AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    // A run of printable ASCII goes over in one piece.
    const std::size_t run = PlainRun(s.substr(i));
    if (run > 0) {
      out.append(s.data() + i, run);
      i += run;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {  // the reports' line end, in one piece
      out.append("\\r\\n", 4);
      i += 2;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: AppendUnicodeEscape(out, c); break;  // the other C0 controls and DEL
      }
      ++i;
      continue;
    }
    const std::size_t len = platform::Utf8SequenceAt(s, i);
    if (len == 0) {
      // Not UTF-8 (a file name in another encoding): the byte, visibly.
      const char esc[5] = {'\\', '\\', 'x', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, sizeof esc);
      ++i;
      continue;
    }
    const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0;
    if (c1) {
      AppendUnicodeEscape(out, static_cast<unsigned char>(s[i + 1]));
    } else {
      out.append(s, i, len);
    }
    i += len;
  }
  out += '"';
}

std::string JsonWriter::Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  AppendQuoted(out, s);
  return out;
}

void JsonWriter::Key(std::string_view key) {
  // The comma, the quoted key and the colon in one append: a line has some
  // fifty keys, all short names that need no escaping.
  char buf[64];
  std::size_t n = 0;
  if (needComma_) buf[n++] = ',';
  needComma_ = true;
  if (key.empty()) {
    out_.append(buf, n);
    return;
  }
  if (key.size() + 4 <= sizeof buf && PlainRun(key) == key.size()) {
    buf[n++] = '"';
    n += key.copy(buf + n, key.size());
    buf[n++] = '"';
    buf[n++] = ':';
    out_.append(buf, n);
    return;
  }
  out_.append(buf, n);
  AppendQuoted(out_, key);
  out_ += ':';
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
  Key(key);
  out_ += '{';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key) {
  Key(key);
  out_ += '[';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_ += ']';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  AppendQuoted(out_, value);
  return *this;
}

JsonWriter& JsonWriter::Int(std::string_view key, std::int64_t value) {
  Key(key);
  AppendNumber(out_, value);
  return *this;
}

JsonWriter& JsonWriter::UInt(std::string_view key, std::uint64_t value) {
  Key(key);
  AppendNumber(out_, value);
  return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
  return *this;
}

}  // namespace qlx
