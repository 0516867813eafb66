/*
 * Builds in memory the input a test installation runs on and reads back the log it leaves. The
 * member list is turned into archive bytes in one pass, which fills the local entries and the
 * central directory side by side, and the result is written to a fresh folder beside the other
 * setup files. No state is kept between calls.
 */
#include "setup/install/setup_fixture.h"

#include <cstdint>
#include <sstream>

#include "platform/files.h"
#include "setup/zip/crc32.h"
#include "testing/test_world.h"

namespace qlx::setup::testing {
namespace {

// Low byte first, as ZIP stores its numbers; bits above the sixteenth are dropped, so 70000 is
// written as 4464.
void Le16(std::string* out, unsigned v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Le32(std::string* out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

}  // namespace

std::string StoredZip(const std::vector<Member>& members) {
  std::string zip, directory;
  // DOS format: hours from bit 11, minutes from bit 5, years since 1980 from bit 9. Being fixed,
  // they let equal members give equal bytes.
  const unsigned time = (12 << 11) | (30 << 5), date = ((2024 - 1980) << 9) | (5 << 5) | 17;
  for (const Member& m : members) {
    const std::uint32_t crc = Crc32Update(0, m.data.data(), m.data.size());
    // Taken before the header is appended, since the directory must point at the header's first
    // byte: after a member "a" with 3 data bytes the next offset is 30 + 1 + 3 = 34.
    const auto offset = static_cast<std::uint32_t>(zip.size());
    Le32(&zip, 0x04034B50);
    Le16(&zip, 10);  // version needed
    Le16(&zip, 0);   // flags
    Le16(&zip, 0);   // stored
    Le16(&zip, time);
    Le16(&zip, date);
    Le32(&zip, crc);
    Le32(&zip, static_cast<std::uint32_t>(m.data.size()));
    Le32(&zip, static_cast<std::uint32_t>(m.data.size()));
    Le16(&zip, static_cast<unsigned>(m.name.size()));
    Le16(&zip, 0);
    zip += m.name + m.data;

    Le32(&directory, 0x02014B50);
    Le16(&directory, 20);
    Le16(&directory, 10);
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le16(&directory, time);
    Le16(&directory, date);
    Le32(&directory, crc);
    Le32(&directory, static_cast<std::uint32_t>(m.data.size()));
    Le32(&directory, static_cast<std::uint32_t>(m.data.size()));
    Le16(&directory, static_cast<unsigned>(m.name.size()));
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le32(&directory, 0);
    Le32(&directory, offset);
    directory += m.name;
  }
  // Must be read before the directory is appended, while the size is still where it starts.
  const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  Le32(&zip, 0x06054B50);
  Le16(&zip, 0);
  Le16(&zip, 0);
  Le16(&zip, static_cast<unsigned>(members.size()));
  Le16(&zip, static_cast<unsigned>(members.size()));
  Le32(&zip, static_cast<std::uint32_t>(directory.size()));
  Le32(&zip, directoryOffset);
  Le16(&zip, 0);
  return zip;
}

// The order matters: tests compare the installed verifier with element 0.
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
  // The explicit length keeps both NUL bytes; without it the string would end at the first and be
  // empty.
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
    // getline removes only the "\n", so a CRLF line still ends in "\r" here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace qlx::setup::testing
