// The archive reader on Windows: members land below the target with "\"
// separators and their DOS times, and a name that Windows would take as
// something else (a stream after ":", a device, a name ending in a dot or a
// blank) is refused before anything of it is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/testing/scripted_messagebox.h"
#include "setup/install/setup_fixture.h"
#include "setup/zip/ziparchive.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using setup::testing::StoredZip;

TEST(ZipArchiveOnWindows, MembersLandBelowTheTargetWithBackslashes) {
  const fs::path source = testing::FreshDir("zip-source");
  testing::WriteFileBytes(source / "data1.qlz",
                          StoredZip({{"bin/", ""}, {"bin/qlver.exe", "MZ program"}, {"ReadMe.txt", "read me\r\n"}}));
  const fs::path target = testing::FreshDir("zip-target") / "QLX Verifier";
  std::vector<std::string> logged;
  ASSERT_EQ(ExtractArchive(source.string(), "data1.qlz", target.string(),
                           [&](const std::string& p) { logged.push_back(p); }),
            kExtractOk);
  EXPECT_EQ(testing::ReadFileBytes(target / "bin" / "qlver.exe"), "MZ program");
  EXPECT_EQ(testing::ReadFileBytes(target / "ReadMe.txt"), "read me\r\n");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], target.string() + "\\bin\\qlver.exe");
  EXPECT_EQ(logged[1], target.string() + "\\ReadMe.txt");
  std::vector<ArchiveEntry> entries;
  ExtractFailure failure;
  ASSERT_EQ(InspectArchive(source.string(), "data1.qlz", &entries, &failure), kExtractOk) << FailureText(failure);
  std::vector<std::pair<std::string, bool>> seen;
  for (const ArchiveEntry& e : entries) seen.emplace_back(e.name, e.folder);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"bin\\", true}, {"bin\\qlver.exe", false}, {"ReadMe.txt", false}}));
}

TEST(ZipArchiveOnWindows, NamesWindowsWouldTakeOtherwiseAreRefused) {
  constexpr char kNotAccepted[] = "it cannot be created: the file system does not accept the name";
  struct Case {
    const char* name;
    int result;
    const char* shown;   // the member as the failure names it
    const char* reason;
    bool box;            // the folder level's message
  } const cases[] = {
      {"ab:hidden stream.txt", kExtractFailed, "ab:hidden stream.txt", kNotAccepted, false},
      {"con.txt", kExtractFailed, "con.txt", kNotAccepted, false},
      {"sub/AUX", kExtractFailed, "sub\\AUX", kNotAccepted, false},
      {"ends with a dot.", kExtractFailed, "ends with a dot.", kNotAccepted, false},
      {"ends with a blank ", kExtractFailed, "ends with a blank ", kNotAccepted, false},
      {"LPT1/x.txt", kExtractFolderFailed, "LPT1\\x.txt",
       "its folder LPT1 cannot be created: the file system does not accept the name", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = testing::FreshDir("zip-source");
    testing::WriteFileBytes(source / "data1.qlz", StoredZip({{c.name, "hostile"}}));
    const fs::path target = testing::FreshDir("zip-target");
    testing::ScriptedMessageBoxes boxes;
    if (c.box) boxes.Expect(kCreateFolderErrorTitle, platform::MbAnswer::Ok);
    ExtractFailure failure;
    EXPECT_EQ(ExtractArchive(source.string(), "data1.qlz", target.string(), nullptr, nullptr, &failure), c.result);
    EXPECT_EQ(failure.member, c.shown);
    EXPECT_EQ(failure.reason, c.reason);
    // No file of any name came of it (a stream would have made its file "ab").
    for (const auto& e : fs::recursive_directory_iterator(target)) EXPECT_TRUE(e.is_directory()) << e.path();
  }
}

// The reason names the level and what is in its way, as on POSIX.
TEST(ZipArchiveOnWindows, AFileWhereAFolderMustGoIsNamedWithItsLevel) {
  const fs::path source = testing::FreshDir("zip-source");
  testing::WriteFileBytes(source / "data1.qlz", StoredZip({{"a", "a file"}, {"a/b.txt", "below it"}}));
  const fs::path target = testing::FreshDir("zip-target");
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect(kCreateFolderErrorTitle, platform::MbAnswer::Ok);
  ExtractFailure failure;
  EXPECT_EQ(ExtractArchive(source.string(), "data1.qlz", target.string(), nullptr, nullptr, &failure),
            kExtractFolderFailed);
  EXPECT_EQ(failure.member, "a\\b.txt");
  EXPECT_EQ(failure.reason, "its folder a cannot be created: a file is where a folder must go");
  EXPECT_EQ(testing::ReadFileBytes(target / "a"), "a file");
}

}  // namespace
}  // namespace qlx
