// qlxreg on Windows writes the Windows registry: what "qlxreg set" stores,
// reg.exe reads back, and what reg.exe stores, "qlxreg get" prints. Both are
// processes of their own, so they share the registry of the run's private
// Wine prefix (or of the user running the tests), under a key made for it.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "testing/run_program.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

testing::ProgramRun Qlxreg(std::vector<std::string> args) {
  args.insert(args.begin(), testing::BuiltProgram("qlxreg"));
  return testing::RunProgram(args);
}

TEST(QlxregOnWindows, SetIsWhatRegQueryReads) {
  const std::string key = "HKCU\\Software\\QLX qlxreg test " + platform::PidTag();
  struct Case {
    std::vector<std::string> set;
    const char* type;
    const char* shown;
  } const cases[] = {
      {{"set", key, "Plain", "C:\\Program Files\\QLX Verifier\\"}, "REG_SZ", "C:\\Program Files\\QLX Verifier\\"},
      {{"set", "--expand", key, "Expand", "%SystemRoot%\\UninstallQLX.exe"}, "REG_EXPAND_SZ",
       "%SystemRoot%\\UninstallQLX.exe"},
      {{"set", "--dword", key, "Number", "0x2a"}, "REG_DWORD", "0x2a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set[c.set.size() - 2]);
    const auto set = Qlxreg(c.set);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const auto query = testing::RunProgram({"reg", "query", key, "/v", c.set[c.set.size() - 2]});
    EXPECT_EQ(query.exitCode, 0) << query.out << query.err;
    EXPECT_NE(query.out.find(c.type), std::string::npos) << query.out;
    EXPECT_NE(query.out.find(c.shown), std::string::npos) << query.out;
  }
  const auto added = testing::RunProgram({"reg", "add", key, "/v", "FromReg", "/t", "REG_SZ", "/d", "set by reg", "/f"});
  ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
  const auto get = Qlxreg({"get", key, "fromreg"});
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "set by reg\n");  // the UTF-8 bytes as on Linux
  const auto list = Qlxreg({"list", key});
  EXPECT_NE(list.out.find("\"Number\"=dword:0000002a"), std::string::npos) << list.out;
  EXPECT_EQ(Qlxreg({"delkey", key}).exitCode, 0);
  EXPECT_NE(testing::RunProgram({"reg", "query", key}).exitCode, 0);
}

}  // namespace
}  // namespace qlx
