// Test helpers: a setup folder as the package lays it out, with an archive
// written here byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qlx::setup::testing {

struct Member {
  Member() = default;
  Member(std::string n, std::string d, unsigned m = 0, unsigned f = 0)
      : name(std::move(n)), data(std::move(d)), method(m), flags(f) {}
  std::string name;  // "/" separators; a final "/" is a folder entry
  std::string data;  // the bytes the archive holds for it
  unsigned method = 0;
  unsigned flags = 0;  // general-purpose flags (bit 0: encrypted)
  // What the headers declare; by default the data's own CRC-32 and size
  // (as for a stored member).
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> size;
  std::optional<std::uint32_t> compressedSize;
};

// A ZIP archive of the members, each local header followed by its data; the
// end record counts them in its 16 bits as a careless writer does (a count
// above 65535 wraps).
std::string StoredZip(const std::vector<Member>& members);

// A member's local header as StoredZip writes it.
std::string LocalHeader(const Member& member);

// Deflated members "chain0" .. "chainN-1" whose one Deflate stream runs
// through all of them: each member's data are a stored block (not the
// last) that holds the next member's local header, and the last member's
// data end the stream with `tail`. Each declares only its own data, so no
// two overlap, and each declares the size and CRC-32 of everything its
// stream would give when read on to the end: all of the following headers
// and the tail. To be placed last in the archive, one after the other.
std::vector<Member> OverlapChain(std::size_t links, const std::string& tail);

// A deflated member whose stream holds `content` but whose declared
// compressed size ends in the middle of it.
Member ShortDeclaredMember(const std::string& name, const std::string& content);

// The stored Deflate blocks that hold `data` (at most 65535 bytes a block);
// the last is marked final when `final` is set.
std::string StoredBlocks(const std::string& data, bool final);

// The members the tests install: the two programs, the read-me and a help page.
std::vector<Member> SampleMembers();

// A setup folder with data1.qlz (of `members`), Trust.db (the empty list) and
// UninstallQLX.
std::filesystem::path MakeSetupFolder(const std::vector<Member>& members = SampleMembers());

// The install log's lines, without their line ends.
std::vector<std::string> LogLines(const std::filesystem::path& log);

// What the test's world holds outside the given folders: every folder, every
// link with its target and every file with its bytes (the registry's files
// among them), to compare before and after a run.
std::map<std::string, std::string> WorldOutside(const std::vector<std::filesystem::path>& except);

}  // namespace qlx::setup::testing
