// Test helpers: a setup folder as the package lays it out, with an archive
// of stored members written here byte by byte.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qlx::setup::testing {

struct Member {
  std::string name;  // "/" separators; a final "/" is a folder entry
  std::string data;
};

// A ZIP archive of stored members.
std::string StoredZip(const std::vector<Member>& members);

// The members the tests install: the two programs, the read-me and a help page.
std::vector<Member> SampleMembers();

// A setup folder with data1.qlz (of `members`), Trust.db (the empty list) and
// UninstallQLX.
std::filesystem::path MakeSetupFolder(const std::vector<Member>& members = SampleMembers());

// The install log's lines, without their line ends.
std::vector<std::string> LogLines(const std::filesystem::path& log);

}  // namespace qlx::setup::testing
