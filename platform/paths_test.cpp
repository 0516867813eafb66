#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/testing/registry_folder.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;
using qlx::testing::ScopedRegistryFolder;
using qlx::testing::ScriptedMessageBoxes;

TEST(FileKindOf, ByTheLastFourCharacters) {
  struct Case { std::string path; FileKind want; };
  const Case cases[] = {
      {"a.exe", 1},
      {"x.ZIP", 2},
      {"/dir/Setup.Exe", 1},
      {".exe", 1},
      {"abc", -1},
      {"", -1},
      {"a.exe.txt", 0},
      {"file.zipx", 0},
      {"/tmp/qlver", 0},
      {std::string(256, 'a') + ".zip", 2},  // 260 characters
      {"/" + std::string(295, 'a') + ".zip", 2},  // 300: no Windows limit here
      {std::string(kMaxPath + 100, 'a') + ".EXE", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FileKindOf(c.path), c.want) << c.path;
}

TEST(FolderOfPath, NativeSeparator) {
  struct Case { const char* path; const char* want; };
  const Case cases[] = {
      {"/dir/file.txt", "/dir/"},
      {"/dir/sub/", "/dir/sub/"},
      {"/file.txt", "/"},
      {"file.txt", "/"},  // a bare name: the root, as "\" on Windows
      {"", "/"},
      {"rel/file", "rel/"},
      {"/a:b/c:d", "/a:b/"},  // ":" means nothing here
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.want) << c.path;
}

TEST(FolderOfPath, WindowsRulesWithDrives) {
  struct Case { const char* path; const char* want; };
  const Case cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\"},
      {"C:\\file.txt", "C:\\"},
      {"C:file.txt", "C:\\"},
      {"file.txt", "\\"},
      {"\\file.txt", "\\"},
      {"C:\\dir\\a:b", "C:\\dir\\a:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::FolderOfPath(c.path, '\\', true), c.want) << c.path;
}

TEST(EnsureFolder, ExistsCreatedOrMessage) {
  const fs::path dir = FreshDir("ensure");
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(EnsureFolder(dir.string() + "/", true), 1);
  EXPECT_EQ(EnsureFolder(dir.string() + "/new/", true), 2);
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  EXPECT_EQ(EnsureFolder(dir.string() + "/new/", true), 1);
  // Without showMessage nothing is shown (an unexpected box would fail here).
  EXPECT_EQ(EnsureFolder(dir.string() + "/no/such/", false), 0);
  qlx::testing::WriteFileBytes(dir / "file", "x");
  EXPECT_EQ(EnsureFolder(dir.string() + "/file/", false), 0);

  boxes.Expect("ERROR - Cannot Create New Folder.", MbAnswer::Ok);
  EXPECT_EQ(EnsureFolder(dir.string() + "/file/", true), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Folder: " + dir.string() + "/file/\ndoes not exist and cannot be created.\n");
  EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Warning);
  EXPECT_EQ(boxes.Shown()[0].buttons, MbButtons::Ok);
}

TEST(EnsureFolderPath, LevelByLevel) {
  const fs::path dir = FreshDir("ensurepath");
  const std::string base = dir.string();
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(EnsureFolderPath(base + "/a/b", true), 2);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  EXPECT_EQ(EnsureFolderPath(base + "/a/b", true), 1);
  EXPECT_EQ(EnsureFolderPath(base + "/a/b/", true), 1);
  EXPECT_EQ(EnsureFolderPath(base + "/a/c/", true), 2);
  // The root alone counts as existing.
  EXPECT_EQ(EnsureFolderPath("/", true), 1);
  EXPECT_EQ(EnsureFolderPath("", true), 1);

  // A file in the way: 0 at that level, with its message once; nothing below is tried.
  qlx::testing::WriteFileBytes(dir / "f", "x");
  boxes.Expect("ERROR - Cannot Create New Folder.", MbAnswer::Ok);
  EXPECT_EQ(EnsureFolderPath(base + "/f/g/h", true), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].text.find(base + "/f/\n"), std::string::npos) << boxes.Shown()[0].text;
  EXPECT_EQ(EnsureFolderPath(base + "/f/g/h", false), 0);

  // The first level is the one after the first separator: a relative path's
  // first item plays the drive and is not examined.
  const std::string saved = CurrentFolder();
  ASSERT_TRUE(SetCurrentFolder(base));
  EXPECT_EQ(EnsureFolderPath("rel", false), 1);
  EXPECT_FALSE(fs::exists(dir / "rel"));
  EXPECT_EQ(EnsureFolderPath("rel/sub", false), 0);
  ASSERT_TRUE(SetCurrentFolder(saved));

  // A 300-character path is made level by level; only a path longer than
  // the system takes fails, before anything is made.
  std::string longPath = base;
  while (longPath.size() < 300) longPath += "/" + std::string(60, 'x');
  longPath.resize(300);
  EXPECT_EQ(EnsureFolderPath(longPath, false), 2);
  EXPECT_TRUE(fs::is_directory(longPath));
  EXPECT_EQ(EnsureFolderPath(longPath, false), 1);
  const std::string tooLong = base + "/new/" + std::string(kMaxPath, 'y');
  EXPECT_EQ(EnsureFolderPath(tooLong, false), 0);
  EXPECT_FALSE(fs::exists(base + "/new"));
}

TEST(KeyPaths, KeyPathExists) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig"));
  struct Case { const char* path; int want; };
  const Case cases[] = {
      {"*\\shell\\checksig", 1},
      {"*\\SHELL\\CheckSig\\", 1},
      {"*\\shell\\\\checksig", 1},  // an empty level opens the same key again
      {"*", 1},
      {"*\\shell\\checksig\\command", 0},
      {"nothing", 0},
      {"", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyPathExists(RootKey::HKCR, c.path), c.want) << c.path;
  // A verb key without its command key exists: the switch counts it as on.
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 1);
}

TEST(KeyPaths, OpenPathCreate) {
  ScopedRegistryFolder reg;
  RegKey key;
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software\\microsoft", "x", &key), -103);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, "Software"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall"));
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall",
                           "QLX Verifier", &key),
            0);
  EXPECT_EQ(key.root, RootKey::HKLM);
  EXPECT_EQ(key.path, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier");
  ASSERT_TRUE(key.SetString("DisplayName", "Quillseal Verifier"));
  EXPECT_EQ(Registry::GetString(RootKey::HKLM,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QLX Verifier",
                                "DisplayName"),
            "Quillseal Verifier");
  // Opening an existing one is fine; so is an empty path (the root).
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\",
                           "qlx verifier", &key),
            0);
  EXPECT_EQ(OpenPathCreate(RootKey::HKCU, "", "Software", &key), 0);
  EXPECT_EQ(key.path, "Software");
  // No right to write: the last level cannot be created.
  setenv("QLX_REGISTRY_READONLY", "HKLM", 1);
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Software", "New", &key), -104);
  EXPECT_EQ(OpenPathCreate(RootKey::HKLM, "Missing", "New", &key), -103);
  unsetenv("QLX_REGISTRY_READONLY");
}

TEST(KeyPaths, RegisterShellVerbAndRemoveItAgain) {
  ScopedRegistryFolder reg;
  EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "/opt/qlx/qlver \"%1\""), 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "&Verify Signature");
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "/opt/qlx/qlver \"%1\"");
  // Registering again updates the command (a copy started from another folder).
  EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "/other/qlver \"%1\""), 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "/other/qlver \"%1\"");
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCR, "*\\shell"), std::vector<std::string>{"checksig"});

  // The verb key first fails while it has its command key; the command key first works.
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCR, "*\\shell\\checksig"), -102);
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCR, "*\\shell\\checksig\\command"), 0);
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCR, "*\\shell\\checksig"), 0);
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 0);
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell"), 1);

  setenv("QLX_REGISTRY_READONLY", "HKCR", 1);
  EXPECT_EQ(RegisterShellVerb("checksig", "&Verify Signature", "x"), -104);
  unsetenv("QLX_REGISTRY_READONLY");
  EXPECT_EQ(KeyPathExists(RootKey::HKCR, "*\\shell\\checksig"), 0);
}

TEST(KeyPaths, DeleteKeyPathCodes) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\QLVER\\QLX Verifier"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Top"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "A\\B"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "A\\C"));
  struct Case { const char* path; int want; };
  const Case cases[] = {
      {"", -99},
      {"Missing\\Key", -101},
      {"A\\Missing\\Key", -101},
      {"A\\Missing", -102},
      {"A", -102},         // still has subkeys
      {"\\", -102},        // names no key
      {"A\\B\\", 0},       // a final "\" is dropped
      {"a\\c", 0},
      {"A", 0},
      {"Top", 0},          // one component: directly under the root
      {"Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier", 0},
      {"Software\\Corvanta\\QLX Verifier\\QLVER", 0},
      {"Software\\Corvanta\\QLX Verifier", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DeleteKeyPath(RootKey::HKCU, c.path), c.want) << c.path;
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, ""), std::vector<std::string>{"Software"});
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software"), std::vector<std::string>{"Corvanta"});
}

TEST(KeyPaths, OnlyTheFirst1999CharactersCount) {
  ScopedRegistryFolder reg;
  const std::string name(1997, 'n');
  const std::string key = "K\\" + name;  // 1999 characters
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, key));
  EXPECT_EQ(KeyPathExists(RootKey::HKCU, key + "\\more\\levels"), 1);
  EXPECT_EQ(KeyPathExists(RootKey::HKCU, "K\\" + name.substr(1) + "x"), 0);
  EXPECT_EQ(DeleteKeyPath(RootKey::HKCU, key + "\\Sub"), 0);  // acts on the first 1999
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, key));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "K"));
}

TEST(CommandLine, SplitByTheWindowsRules) {
  struct Case { std::string line; std::vector<std::string> want; };
  const Case cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t a  \tb  ", {"prog", "a", "b"}},
      {"\"/opt/my app/qlver\" \"/tmp/a b.txt\"", {"/opt/my app/qlver", "/tmp/a b.txt"}},
      // The program: quotes group, backslashes are plain.
      {"C:\\dir\\prog.exe arg", {"C:\\dir\\prog.exe", "arg"}},
      {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
      {"pro\"g ram\"x y", {"prog ramx", "y"}},
      // The arguments.
      {"p \"abc\" d e", {"p", "abc", "d", "e"}},
      {"p a\\\\b d\"e f\"g h", {"p", "a\\\\b", "de fg", "h"}},
      {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
      {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
      {"p a\"b\"\" c d", {"p", "ab\" c d"}},
      {"p \"\"", {"p", ""}},
      {"p \"\" \"\"", {"p", "", ""}},
      {"p \"open end", {"p", "open end"}},
      {"p a\\", {"p", "a\\"}},
      {"p ;|&>$(x)", {"p", ";|&>$(x)"}},
      {"p", {"p"}},
      {"   ", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.want) << c.line;
}

TEST(CommandLine, JoinSplitsBackToTheSameArguments) {
  const std::vector<std::string> args = {"/bin/my prog", "a b", "", "q\"uote", "back\\",
                                         "back\\\"q", "tab\tx", "plain", "\\\\server\\share\\",
                                         "end\\\\"};
  const std::string line = JoinCommandLine(args);
  EXPECT_EQ(SplitCommandLine(line), args) << line;
  EXPECT_EQ(JoinCommandLine({"prog", "x", "y z"}), "prog x \"y z\"");
}

// A program that writes its current folder and its arguments, one a line.
fs::path MakeReporter(const fs::path& dir) {
  const fs::path script = dir / "report args.sh";
  qlx::testing::WriteFileBytes(script,
                               "#!/bin/sh\n"
                               "out=\"$1\"; shift\n"
                               "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;\n"
                               "  if [ -n \"$FD\" ] && [ -e /proc/$$/fd/$FD ]; then echo inherited; fi; }"
                               " > \"$out.part\"\n"
                               "mv \"$out.part\" \"$out\"\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

std::string WaitForFile(const fs::path& p) {
  for (int i = 0; i < 1000 && !fs::exists(p); ++i) usleep(10000);
  return fs::exists(p) ? qlx::testing::ReadFileBytes(p) : std::string("(never written)");
}

int ZombieChildren() {
  int zombies = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      stat = qlx::testing::ReadFileBytes(e.path() / "stat");
    } catch (...) {
      continue;
    }
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
        state == 'Z')
      ++zombies;
  }
  return zombies;
}

TEST(StartCommand, SplitsStartsInTheFolderWithoutAShell) {
  const fs::path dir = FreshDir("start folder");
  const fs::path work = FreshDir("work");
  const fs::path script = MakeReporter(dir);
  const fs::path out = dir / "out.txt";
  const std::string saved = CurrentFolder();
  // An open descriptor without close-on-exec must not reach the child.
  const int fd = ::open(script.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  setenv("FD", std::to_string(fd).c_str(), 1);
  const std::string line = "\"" + script.string() + "\" \"" + out.string() +
                           "\" \"two words\" a;b $(echo x) >redir \"q\\\"q\"";
  EXPECT_TRUE(StartCommand(line, work.string()));
  // The current folder stays where the start put it.
  EXPECT_EQ(CurrentFolder(), fs::canonical(work).string());
  EXPECT_EQ(WaitForFile(out),
            fs::canonical(work).string() + "\ntwo words\na;b\n$(echo\nx)\n>redir\nq\"q\n");
  unsetenv("FD");
  ::close(fd);
  EXPECT_FALSE(fs::exists(work / "redir"));
  ASSERT_TRUE(SetCurrentFolder(saved));
}

TEST(StartCommand, FailureToStartAndReaping) {
  EXPECT_FALSE(StartCommand("/no/such/program arg", CurrentFolder()));
  EXPECT_FALSE(StartCommand("", CurrentFolder()));
  EXPECT_FALSE(StartProcess({}));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(StartProcess({"true"}));
  // The children end at once and are reaped without anybody waiting for them.
  int zombies = -1;
  for (int i = 0; i < 500; ++i) {
    usleep(10000);
    zombies = ZombieChildren();
    if (zombies == 0) break;
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace qlx::platform
