#include "setup/install/setup_fixture.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "platform/files.h"
#include "setup/zip/crc32.h"
#include "testing/test_world.h"

namespace qlx::setup::testing {
namespace {

void Le16(std::string* out, unsigned v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Le32(std::string* out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

constexpr unsigned kTime = (12 << 11) | (30 << 5), kDate = ((2024 - 1980) << 9) | (5 << 5) | 17;

std::uint32_t CrcOf(const Member& m) { return m.crc ? *m.crc : Crc32Update(0, m.data.data(), m.data.size()); }
std::uint32_t SizeOf(const Member& m) { return m.size ? *m.size : static_cast<std::uint32_t>(m.data.size()); }
std::uint32_t CompressedOf(const Member& m) {
  return m.compressedSize ? *m.compressedSize : static_cast<std::uint32_t>(m.data.size());
}

}  // namespace

std::string LocalHeader(const Member& m) {
  std::string header;
  Le32(&header, 0x04034B50);
  Le16(&header, 20);  // version needed
  Le16(&header, m.flags);
  Le16(&header, m.method);
  Le16(&header, kTime);
  Le16(&header, kDate);
  Le32(&header, CrcOf(m));
  Le32(&header, CompressedOf(m));
  Le32(&header, SizeOf(m));
  Le16(&header, static_cast<unsigned>(m.name.size()));
  Le16(&header, 0);
  return header + m.name;
}

std::string StoredZip(const std::vector<Member>& members) {
  std::string zip, directory;
  for (const Member& m : members) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    zip += LocalHeader(m) + m.data;

    Le32(&directory, 0x02014B50);
    Le16(&directory, 20);
    Le16(&directory, 20);
    Le16(&directory, m.flags);
    Le16(&directory, m.method);
    Le16(&directory, kTime);
    Le16(&directory, kDate);
    Le32(&directory, CrcOf(m));
    Le32(&directory, CompressedOf(m));
    Le32(&directory, SizeOf(m));
    Le16(&directory, static_cast<unsigned>(m.name.size()));
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le32(&directory, 0);
    Le32(&directory, offset);
    directory += m.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  Le32(&zip, 0x06054B50);
  Le16(&zip, 0);
  Le16(&zip, 0);
  Le16(&zip, static_cast<unsigned>(members.size() & 0xFFFF));
  Le16(&zip, static_cast<unsigned>(members.size() & 0xFFFF));
  Le32(&zip, static_cast<std::uint32_t>(directory.size()));
  Le32(&zip, directoryOffset);
  Le16(&zip, 0);
  return zip;
}

std::string StoredBlocks(const std::string& data, bool final) {
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 0xFFFF);
    const bool last = at + n == data.size();
    out.push_back(static_cast<char>(final && last ? 1 : 0));  // BFINAL, BTYPE 00, then byte-aligned
    Le16(&out, static_cast<unsigned>(n));
    Le16(&out, static_cast<unsigned>(~n & 0xFFFF));
    out.append(data, at, n);
    at += n;
  } while (at < data.size());
  return out;
}

std::vector<Member> OverlapChain(std::size_t links, const std::string& tail) {
  std::vector<Member> chain(links);
  std::string output = tail;  // what the stream from the current member on gives
  for (std::size_t k = links; k-- > 0;) {
    Member& m = chain[k];
    m.name = "chain" + std::to_string(k);
    m.method = 8;
    if (k + 1 == links) {
      m.data = StoredBlocks(tail, true);
    } else {
      // A stored block (5 bytes of header) that quotes the next local
      // header; the next member's data go on with the stream.
      const std::string next = LocalHeader(chain[k + 1]);
      m.data = StoredBlocks(next, false).substr(0, 5);
      output = next + output;
    }
    m.crc = Crc32Update(0, output.data(), output.size());
    m.size = static_cast<std::uint32_t>(output.size());
  }
  return chain;
}

Member ShortDeclaredMember(const std::string& name, const std::string& content) {
  Member m{name, StoredBlocks(content, true), 8};
  m.crc = Crc32Update(0, content.data(), content.size());
  m.size = static_cast<std::uint32_t>(content.size());
  m.compressedSize = static_cast<std::uint32_t>(m.data.size() / 2);
  return m;
}

std::vector<Member> SampleMembers() {
  const std::string exe(platform::kExeSuffix);  // the programs' names on this system
  return {{"qlver" + exe, "#!/bin/sh\necho verifier\n"},
          {"qlcheck" + exe, "#!/bin/sh\necho checker\n"},
          {"ReadMe.txt", "Read me first.\r\n"},
          {"help/", ""},
          {"help/index.html", "<html><body>Help</body></html>\n"}};
}

std::filesystem::path MakeSetupFolder(const std::vector<Member>& members) {
  const auto folder = qlx::testing::FreshDir("setup-folder");
  qlx::testing::WriteFileBytes(folder / "data1.qlz", StoredZip(members));
  qlx::testing::WriteFileBytes(folder / "Trust.db", std::string("\0\0", 2));
  const std::string uninstaller = "UninstallQLX" + std::string(platform::kExeSuffix);
  qlx::testing::WriteFileBytes(folder / uninstaller, "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(folder / uninstaller, std::filesystem::perms::owner_all);
  return folder;
}

std::vector<std::string> LogLines(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  std::istringstream in(qlx::testing::ReadFileBytes(log));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::map<std::string, std::string> WorldOutside(const std::vector<std::filesystem::path>& except) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> world;
  for (auto it = fs::recursive_directory_iterator(qlx::testing::WorldRoot()); it != fs::recursive_directory_iterator();
       ++it) {
    if (std::find(except.begin(), except.end(), it->path()) != except.end()) {
      it.disable_recursion_pending();
      continue;
    }
    // Keyed by the UTF-8 name: a path's native string is a wide one on Windows.
    const std::string key = qlx::testing::Utf8(it->path());
    if (it->is_symlink()) world[key] = "link to " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) world[key] = "folder";
    else world[key] = qlx::testing::ReadFileBytes(it->path());
  }
  return world;
}

}  // namespace qlx::setup::testing
