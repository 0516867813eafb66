// qlcheck as a real program on POSIX: files it may not read, its temporary
// files against signals, a full standard output, the file size limit and
// interrupts.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cli/qlcheck/qlcheck_test_util.h"
#include "platform/display_text.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/signedfile/manifest.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;
using testing::qlcheck::At;
using testing::qlcheck::OwnProfile;
using testing::qlcheck::ParseLine;
using testing::qlcheck::Qlcheck;

TEST(Qlcheck, FilesThatCannotBeCheckedAreNamedOnStderr) {
  const fs::path dir = testing::FreshDir("qlcheck-diag");
  fs::create_directories(dir / "folder");
  struct Case {
    fs::path path;
    std::string reason;
  };
  std::vector<Case> cases = {{dir / "missing.txt", "No such file or directory"}, {dir / "folder", "Is a directory"}};
  if (::geteuid() != 0) {  // root reads any file
    testing::WriteFileBytes(dir / "locked.txt", "x");
    fs::permissions(dir / "locked.txt", fs::perms::none);
    cases.push_back({dir / "locked.txt", "Permission denied"});
  }
  for (const Case& c : cases) {
    const auto run = Qlcheck({c.path.string()});
    EXPECT_EQ(run.err, "qlcheck: " + c.path.string() + ": " + c.reason + "\n");
    EXPECT_NE(run.out.find("Some system I/O error has occurred while checking file:"), std::string::npos);
    EXPECT_EQ(run.exitCode, 2);
  }
}

TEST(Qlcheck, TemporaryFilesGoWithTheProcess) {
  OwnProfile own("qlcheck-temps");
  const fs::path dir = testing::FreshDir("qlcheck-temps-files");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  // A reader that goes away after one byte, before qlcheck has written more
  // than a pipe holds: qlcheck dies of SIGPIPE.
  const std::string f = (dir / "f.txt").string();
  std::string many;
  for (int i = 0; i < 100; ++i) many += " " + f;
  const auto piped = testing::RunProgram(
      {"/bin/bash", "-c", "'" + testing::BuiltProgram("qlcheck") + "'" + many + " | head -c1; echo ${PIPESTATUS[0]} >&2"});
  EXPECT_EQ(piped.out, "=");  // of "== FILE"
  EXPECT_EQ(piped.err, std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_TRUE(own.TempEntries().empty());

  // Leftovers: of a process that is gone, removed; of a living one, kept.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadName = "qlcheck-" + std::to_string(dead) + "-AbC123";
  const std::string liveName = "qlcheck-" + std::to_string(::getpid()) + "-AbC123";
  testing::WriteFileBytes(own.temp() / deadName, "left");
  testing::WriteFileBytes(own.temp() / liveName, "in use");
  Qlcheck({f});
  EXPECT_EQ(own.TempEntries(), std::vector<std::string>{liveName});
}

TEST(Qlcheck, AWriteErrorOnStandardOutputFailsTheRun) {
  const fs::path dir = testing::FreshDir("qlcheck-full");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  const auto run =
      testing::RunProgram({"/bin/sh", "-c", "'" + testing::BuiltProgram("qlcheck") + "' " + (dir / "f.txt").string() +
                                                " > /dev/full"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qlcheck: write error on standard output: No space left on device\n");
}

// An original that cannot be written is said with the reason of the call
// that failed: here a write beyond the file size limit of the process.
TEST(Qlcheck, AnOriginalNotWrittenIsToldWithItsReason) {
  const fs::path dir = testing::FreshDir("qlcheck-fsize");
  testing::SignedFileParts parts;
  parts.original = std::string(1 << 20, 'o');
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(parts).bytes);
  const std::string out = (dir / "out.txt").string();
  // Ignored, SIGXFSZ stays ignored in qlcheck, and the write fails with
  // EFBIG instead of ending the process.
  const auto run = testing::RunProgram({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec '" +
                                                             testing::BuiltProgram("qlcheck") + "' --original '" +
                                                             out + "' '" + (dir / "f.txt").string() + "'"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.err, "qlcheck: " + out + ": the original file could not be written: File too large\n");
  EXPECT_FALSE(fs::exists(out));
}

// Ctrl+C once the digest is over: the check is finished and its report's
// status stands. qlcheck is caught writing its report into a full pipe,
// which it reaches only after the digest.
TEST(Qlcheck, AnInterruptAfterTheDigestKeepsTheReport) {
  const fs::path dir = testing::FreshDir("qlcheck-sigint");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(fds[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(n);
  ::fcntl(fds[1], F_SETFL, 0);
  const std::string program = testing::BuiltProgram("qlcheck"), file = (dir / "f.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Wait until it is blocked in write(2) (syscall 1 on x86-64, 64 on arm64).
  bool blocked = false;
  for (int i = 0; i < 3000 && !blocked; ++i) {
    std::ifstream sc("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    sc >> nr;
#if defined(__x86_64__)
    blocked = nr == 1;
#elif defined(__aarch64__)
    blocked = nr == 64;
#endif
    if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!blocked) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    GTEST_SKIP() << "could not see qlcheck blocked on its output";
  }
  ::kill(pid, SIGINT);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the report's Attention, not an abort
  out.erase(0, filled);
  EXPECT_EQ(out.rfind("Attention!\n", 0), 0u) << out;
  EXPECT_NE(out.find("[Check Signature]\n"), std::string::npos);
}

}  // namespace
}  // namespace qlx
