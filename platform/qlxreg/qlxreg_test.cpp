/*
 * Runs the built qlxreg program as a separate process and checks its exit status and printed text
 * against what the Registry calls in this process see in the same folder. Each test first creates
 * a ScopedRegistryFolder, then goes through the Qlxreg helper, which passes this process's
 * environment on to the child. The first test is one long sequence in which later steps depend on
 * the keys and values that earlier ones left; the second goes through a table of command lines.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/registry.h"
#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"

extern char** environ;

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::ReadFileBytes;
using qlx::testing::ScopedRegistryFolder;

struct Result {
  // Stays -1 when the program cannot be started or does not exit normally, a value no exit status
  // (0 to 255) can equal.
  int status = -1;
  std::string out, err;
};

// Runs qlxreg with `args`, capturing what it prints.
Result Qlxreg(const std::vector<std::string>& args) {
  const fs::path dir = qlx::testing::FreshDir("qlxreg-run");
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  std::vector<std::string> all = {QLXREG_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings inside `all`, so `all` must not be changed or destroyed
  // before the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sending descriptors 1 and 2 to files rather than pipes means the child cannot block on a full
  // pipe while this process sits in waitpid.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Result r;
  pid_t pid = 0;
  if (posix_spawn(&pid, QLXREG_PROGRAM, &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadFileBytes(out);
  r.err = ReadFileBytes(err);
  return r;
}

const char kKey[] = "HKCU\\Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier";
const char kPath[] = "Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier";

TEST(Qlxreg, SetGetListTreeDelete) {
  ScopedRegistryFolder reg;
  // Nothing here creates the key beforehand, although Registry::SetString refuses a missing key,
  // so the command is expected to create it.
  EXPECT_EQ(Qlxreg({"set", kKey, "HomeDir", "/opt/q l x/"}).status, 0);
  // 0x2a is 2 * 16 + 10 = 42, the number expected from GetDword and from "get" below.
  EXPECT_EQ(Qlxreg({"set", "--dword", kKey, "RecoverChkRun", "0x2a"}).status, 0);
  EXPECT_EQ(Qlxreg({"set", "--expand", kKey, "@", "%SystemRoot%"}).status, 0);
  // What the programs read is what qlxreg wrote.
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, kPath, "HomeDir"), "/opt/q l x/");
  EXPECT_EQ(Registry::GetDword(RootKey::HKCU, kPath, "RecoverChkRun"), 42u);
  EXPECT_EQ(Registry::GetValue(RootKey::HKCU, kPath, "")->type, ValueType::ExpandString);

  // The long root name and a different letter case must still reach the same key and value.
  Result r = Qlxreg({"get", "hkey_current_user\\software\\corvanta\\qlx verifier\\QLVER\\qlx verifier",
                     "homedir"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/opt/q l x/\n");
  EXPECT_EQ(Qlxreg({"get", kKey, "RecoverChkRun"}).out, "42\n");
  EXPECT_EQ(Qlxreg({"get", kKey}).out, "%SystemRoot%\n");
  r = Qlxreg({"get", kKey, "Missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no value \"Missing\""), std::string::npos) << r.err;

  r = Qlxreg({"list", "HKCU\\Software\\Corvanta\\QLX Verifier\\qlver"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "QLX Verifier\\\n");
  r = Qlxreg({"list", kKey});
  // The default value comes first because its empty name sorts before the others, and 42 is
  // printed as eight hex digits.
  EXPECT_EQ(r.out, "@=expand_sz:\"%SystemRoot%\"\n\"HomeDir\"=sz:\"/opt/q l x/\"\n\"RecoverChkRun\"=dword:0000002a\n");
  r = Qlxreg({"tree", "HKCU\\Software\\Corvanta\\QLX Verifier\\qlver"});
  // The upper key holds no values, yet it still gets its own bracketed line, followed by a blank
  // one.
  EXPECT_EQ(r.out,
            "[HKEY_CURRENT_USER\\Software\\Corvanta\\QLX Verifier\\qlver]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier]\n"
            "@=expand_sz:\"%SystemRoot%\"\n\"HomeDir\"=sz:\"/opt/q l x/\"\n\"RecoverChkRun\"=dword:0000002a\n");

  EXPECT_EQ(Qlxreg({"delvalue", kKey, "HomeDir"}).status, 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, kPath, "HomeDir"), std::nullopt);
  EXPECT_EQ(Qlxreg({"delvalue", kKey, "HomeDir"}).status, 1);

  // Corvanta still has a subkey, so the plain form must fail and leave the whole branch in place;
  // only -r removes it.
  r = Qlxreg({"delkey", "HKCU\\Software\\Corvanta"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("subkeys"), std::string::npos) << r.err;
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, kPath));
  EXPECT_EQ(Qlxreg({"delkey", "-r", "HKCU\\Software\\Corvanta"}).status, 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software"));
  EXPECT_EQ(Qlxreg({"delkey", "HKCU\\Software\\Corvanta"}).status, 1);
  EXPECT_EQ(Qlxreg({"mkkey", "HKCR\\*\\shell\\checksig"}).status, 0);
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_EQ(Qlxreg({"delkey", "HKCR"}).status, 1);
}

TEST(Qlxreg, UsageErrors) {
  ScopedRegistryFolder reg;
  struct Case { std::vector<std::string> args; int status; };
  // Status 2 marks a command line that is rejected, 1 a well-formed command that fails on the
  // registry. 4294967296 is 2^32, one more than a dword can hold.
  const Case cases[] = {
      {{}, 2},
      {{"bogus"}, 2},
      {{"get", "HKXX\\Software"}, 2},
      {{"set", "HKCU\\K", "v"}, 2},
      {{"set", "--dword", "HKCU\\K", "v", "4294967296"}, 2},
      {{"set", "--dword", "HKCU\\K", "v", "-1"}, 2},
      {{"set", "--dword", "HKCU\\K", "v", "12abc"}, 2},
      {{"list", "HKCU\\Nothing"}, 1},
      {{"--help"}, 0},
  };
  for (const Case& c : cases) {
    const Result r = Qlxreg(c.args);
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << r.err;
  }
  // The rejected "set" commands must not have created their key on the way to the error.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "K"));
  EXPECT_EQ(Qlxreg({"where"}).out, reg.path().string() + "/\n");
  // The 17 letters of the first root's name and its newline make 18 characters.
  EXPECT_EQ(Qlxreg({"list"}).out.substr(0, 18), "HKEY_CLASSES_ROOT\n");
}

}  // namespace
}  // namespace qlx::platform
