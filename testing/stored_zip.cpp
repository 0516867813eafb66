#include "testing/stored_zip.h"

namespace qlx::testing {
namespace {

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace

std::string StoredZip(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    const bool folder = !m.name.empty() && m.name.back() == '/';
    std::string extra;
    Put16(extra, 0x5455);
    Put16(extra, 5);
    extra += '\x01';
    Put32(extra, static_cast<std::uint32_t>(m.mtime));
    const std::uint32_t crc = Crc32(m.data);
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    auto common = [&](std::string& h) {
      Put16(h, 20);      // version needed
      Put16(h, 0x0800);  // UTF-8 names
      Put16(h, 0);       // stored
      Put16(h, 0);       // DOS time, date: 1980-01-01 (the extra field holds the time)
      Put16(h, 0x21);
      Put32(h, crc);
      Put32(h, static_cast<std::uint32_t>(m.data.size()));
      Put32(h, static_cast<std::uint32_t>(m.data.size()));
      Put16(h, static_cast<unsigned>(m.name.size()));
      Put16(h, static_cast<unsigned>(extra.size()));
    };
    Put32(out, 0x04034b50);
    common(out);
    out += m.name + extra + m.data;
    Put32(central, 0x02014b50);
    Put16(central, m.link ? (3 << 8) | 20 : 20);  // made by: Unix for a link
    common(central);
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, m.link ? (0120777u << 16) : folder ? 0x10u : 0x20u);
    Put32(central, offset);
    central += m.name + extra;
  }
  const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(members.size()));
  Put16(out, static_cast<unsigned>(members.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, cdOffset);
  Put16(out, 0);
  return out;
}

}  // namespace qlx::testing
