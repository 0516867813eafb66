// The archive reader on Windows: members land below the target with "\"
// separators and their DOS times, and a name that Windows would take as
// something else (a stream after ":", a device, a name ending in a dot or a
// blank) is refused before anything of it is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
  std::vector<std::string> names;
  ASSERT_EQ(ListMemberNames(source.string(), "data1.qlz", &names), kExtractOk);
  EXPECT_EQ(names, (std::vector<std::string>{"bin\\", "bin\\qlver.exe", "ReadMe.txt"}));
}

TEST(ZipArchiveOnWindows, NamesWindowsWouldTakeOtherwiseAreRefused) {
  struct Case {
    const char* name;
    int result;
    bool box;  // the folder level's message
  } const cases[] = {
      {"ab:hidden stream.txt", kExtractFailed, false},
      {"con.txt", kExtractFailed, false},
      {"sub/AUX", kExtractFailed, false},
      {"ends with a dot.", kExtractFailed, false},
      {"ends with a blank ", kExtractFailed, false},
      {"LPT1/x.txt", kExtractFolderFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = testing::FreshDir("zip-source");
    testing::WriteFileBytes(source / "data1.qlz", StoredZip({{c.name, "hostile"}}));
    const fs::path target = testing::FreshDir("zip-target");
    testing::ScriptedMessageBoxes boxes;
    if (c.box) boxes.Expect(platform::MbAnswer::Ok);
    EXPECT_EQ(ExtractArchive(source.string(), "data1.qlz", target.string(), nullptr), c.result);
    // No file of any name came of it (a stream would have made its file "ab").
    for (const auto& e : fs::recursive_directory_iterator(target)) EXPECT_TRUE(e.is_directory()) << e.path();
  }
}

}  // namespace
}  // namespace qlx
