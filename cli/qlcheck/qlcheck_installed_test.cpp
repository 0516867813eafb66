// qlcheck as installed and as it ends: it finds its installation from its
// own file whichever name or folder it was started by, and what a run that
// was killed left anywhere goes at the next start.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every entry below `root` (links as links) with its size: what an
// installation holds.
std::map<std::string, std::uintmax_t> Tree(const fs::path& root) {
  std::map<std::string, std::uintmax_t> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const bool file = e.is_regular_file() && !e.is_symlink();
    tree[fs::relative(e.path(), root).string()] = file ? e.file_size() : 0;
  }
  return tree;
}

// A prefix installation (<prefix>/bin/qlcheck, its shared files in
// <prefix>/share/quillseal-verifier/) whose installed Trusted List trusts the
// test signer: a signed file is Trusted only when qlcheck reads that list.
// The user has no profile yet, so that is the list qlcheck reads, provided
// it finds its installation. Started by its own path, through a link to it
// and by its bare name through a linked folder on PATH, it finds the list
// every time and makes nothing inside the installation.
TEST(QlcheckInstalled, FindsItsInstallationWhicheverWayItIsStarted) {
  const fs::path root = testing::FreshDir("installed");
  const fs::path prefix = root / "opt" / "qlx";
  fs::create_directories(prefix / "bin");
  fs::copy_file(testing::BuiltProgram("qlcheck"), prefix / "bin" / "qlcheck");
  fs::permissions(prefix / "bin" / "qlcheck", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path list = prefix / "share" / "quillseal-verifier" / "trust.db";
  fs::create_directories(list.parent_path());
  {
    TrustedList trusted;
    trusted.Load(list.string());
    trusted.Add(TrustItem{"Test Signer", testing::TestKey::Fixed(0).n, 946684800, 2082672000});
    ASSERT_TRUE(trusted.Save());
  }
  const fs::path signedFile = root / "letter.txt";
  testing::WriteFileBytes(signedFile, testing::MakeSignedFile(testing::SignedFileParts{}).bytes);

  fs::create_directories(root / "home-bin");
  fs::create_symlink(prefix / "bin" / "qlcheck", root / "home-bin" / "qlcheck");
  fs::create_directory_symlink("opt/qlx/bin", root / "bin");  // as /bin leads to usr/bin
  const auto before = Tree(prefix);

  struct Case {
    const char* how;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  const std::string file = signedFile.string();
  const Case cases[] = {
      {"by its own path", {(prefix / "bin" / "qlcheck").string(), file}, {}},
      {"through a link to it", {(root / "home-bin" / "qlcheck").string(), file}, {}},
      {"through a link in a linked folder", {(root / "bin" / "qlcheck").string(), file}, {}},
      {"by name, a linked folder first on PATH",
       {"/bin/sh", "-c", "exec qlcheck \"$0\"", file},
       {{"PATH", (root / "bin").string() + ":/usr/bin:/bin"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    testing::RunOptions options;
    options.env = c.env;
    options.folder = root / "home-bin";  // where a name read as it was given would lead
    const auto run = testing::RunProgram(c.args, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("can be TRUSTED"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Tree(prefix), before);
}

// Runs qlcheck with a pipe as its standard input, which it reads until the
// pipe is closed.
struct ReadingRun {
  pid_t pid = -1;
  int input = -1;
};

ReadingRun StartReading(const std::vector<std::string>& args) {
  ReadingRun r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  r.pid = ::fork();
  if (r.pid == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  r.input = fds[1];
  return r;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// `qlcheck --original OUT -` reading standard input has made its private
// file beside OUT. While it lives, other runs leave that file alone; killed
// with SIGKILL it leaves it behind, and the next plain qlcheck, which writes
// nothing near OUT, removes it (OUT named through a linked folder, as a
// user may).
TEST(QlcheckInstalled, AKilledRunsFileBesideItsOutputGoesAtTheNextStart) {
  const fs::path dir = testing::FreshDir("killed");
  const fs::path out = testing::FreshDir("killed-out");
  fs::create_directory_symlink(out, dir / "out-link");
  const fs::path signedFile = dir / "letter.txt";
  testing::WriteFileBytes(signedFile, testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  const std::string qlcheck = testing::BuiltProgram("qlcheck");

  ReadingRun live = StartReading({qlcheck, "--original", (dir / "out-link" / "original.txt").string(), "-"});
  ASSERT_GT(live.pid, 0);
  const std::string own = ".qlcheck-" + std::to_string(live.pid) + "-";
  bool made = false;
  for (int i = 0; i < 500 && !made; ++i) {
    for (const std::string& name : Names(out)) made |= name.rfind(own, 0) == 0;
    if (!made) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(made) << "no " << own << "XXXXXX beside the output";
  ASSERT_EQ(::write(live.input, "partly read", 11), 11);
  const std::vector<std::string> during = Names(out);

  // A run while it lives: its file stays.
  EXPECT_EQ(testing::RunProgram({qlcheck, signedFile.string()}).exitCode, 1);
  EXPECT_EQ(Names(out), during);

  ::kill(live.pid, SIGKILL);
  int status = 0;
  ::waitpid(live.pid, &status, 0);
  ::close(live.input);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Names(out), during);  // nothing could remove it

  const auto next = testing::RunProgram({qlcheck, signedFile.string()});
  EXPECT_EQ(next.exitCode, 1) << next.err;
  EXPECT_TRUE(Names(out).empty()) << Names(out)[0];
  EXPECT_TRUE(Names(platform::TempFileRecordFolder()).empty());
}

}  // namespace
}  // namespace qlx
