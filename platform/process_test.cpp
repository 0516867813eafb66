/*
 * Checks the splitting and joining of command lines as plain text, then starts real child
 * processes. A small shell script serves as the child: it writes its folder and arguments to a
 * file, which the test waits for and compares. Failed starts are told apart by errno, and reaping
 * is checked by counting this process's zombies in /proc. Since StartCommand changes the current
 * folder of the whole process, the test that moves it saves the folder first and restores it at
 * the end.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;

TEST(CommandLine, SplitByTheWindowsRules) {
  struct Case { std::string line; std::vector<std::string> want; };
  // The same quotes and backslashes can mean different things in the first item and in the later
  // ones, so the table treats the program and the arguments apart.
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
  // Chosen for the cases where quoting can go wrong: an empty argument, a quote, a backslash
  // before a quote, and backslashes at the end, both in an argument that needs quotes and in ones
  // that do not.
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
  // The first argument names the output file and is shifted away before the rest are printed.
  // Writing to a ".part" file and renaming it means that the waiting test cannot read a
  // half-written report. The line "inherited" appears only if the descriptor numbered in FD is
  // open in the child.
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

// Polls every 10 ms for up to about 10 seconds, because StartCommand does not wait for the child.
// On timeout it returns a text that makes the comparison fail readably.
std::string WaitForFile(const fs::path& p) {
  for (int i = 0; i < 1000 && !fs::exists(p); ++i) usleep(10000);
  return fs::exists(p) ? qlx::testing::ReadFileBytes(p) : std::string("(never written)");
}

int ZombieChildren() {
  int zombies = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    // A process can end between the listing and the read, so a failed read just skips it.
    try {
      stat = qlx::testing::ReadFileBytes(e.path() / "stat");
    } catch (...) {
      continue;
    }
    // The command name stands in parentheses and may itself hold blanks or ")", so the fields are
    // read after the last one: first the state, then the parent's id.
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
  platform::SetEnvironmentValue("FD", std::to_string(fd).c_str());
  // Characters that a shell would act on must arrive as plain text. "$(echo x)" becomes two
  // arguments at its blank, and ">redir" must not create a file.
  const std::string line = "\"" + script.string() + "\" \"" + out.string() +
                           "\" \"two words\" a;b $(echo x) >redir \"q\\\"q\"";
  EXPECT_TRUE(StartCommand(line, work.string()));
  // The current folder stays where the start put it.
  EXPECT_EQ(CurrentFolder(), fs::canonical(work).string());
  EXPECT_EQ(WaitForFile(out),
            fs::canonical(work).string() + "\ntwo words\na;b\n$(echo\nx)\n>redir\nq\"q\n");
  platform::SetEnvironmentValue("FD", std::nullopt);
  ::close(fd);
  EXPECT_FALSE(fs::exists(work / "redir"));
  ASSERT_TRUE(SetCurrentFolder(saved));
}

TEST(StartCommand, FailureToStartAndReaping) {
  // Why a start failed is in errno, for the message the user gets: a file
  // that is gone, one not marked as a program, one this system cannot run
  // (a Windows program), and no command at all.
  const fs::path dir = qlx::testing::FreshDir("nostart");
  qlx::testing::WriteFileBytes(dir / "plain.exe", "MZ\x90\0");
  // The explicit length keeps the NUL bytes, at which a plain literal would end.
  qlx::testing::WriteFileBytes(dir / "windows.exe", std::string("MZ\x90\0\x03\0\0\0", 8));
  ::chmod((dir / "windows.exe").c_str(), 0755);
  struct Case {
    std::string command;
    int error;
  } cases[] = {{"/no/such/program arg", ENOENT},
               {"\"" + (dir / "plain.exe").string() + "\"", EACCES},
               {"\"" + (dir / "windows.exe").string() + "\" -q", ENOEXEC},
               {"", EINVAL}};
  for (const Case& c : cases) {
    // Cleared so that an error left from the case before cannot pass for this one.
    errno = 0;
    EXPECT_FALSE(StartCommand(c.command, CurrentFolder())) << c.command;
    EXPECT_EQ(errno, c.error) << c.command;
  }
  EXPECT_FALSE(StartProcess({}));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(StartProcess({"true"}));
  // The children end at once and are reaped without anybody waiting for them.
  int zombies = -1;
  // Reaping happens on other threads at no fixed moment, so the count is polled for up to about 5
  // seconds.
  for (int i = 0; i < 500; ++i) {
    usleep(10000);
    zombies = ZombieChildren();
    if (zombies == 0) break;
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace qlx::platform
