// qlcheck as a real program on POSIX: files it may not read, its temporary
// files against signals, a full standard output, the file size limit and
// interrupts.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
  // With jobs, one of them removes them beside its checks.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadName = "qlcheck-" + std::to_string(dead) + "-AbC123";
    const std::string liveName = "qlcheck-" + std::to_string(::getpid()) + "-AbC123";
    testing::WriteFileBytes(own.temp() / deadName, "left");
    testing::WriteFileBytes(own.temp() / liveName, "in use");
    EXPECT_EQ(Qlcheck({"-j", jobs, f, f}).exitCode, 1);
    EXPECT_EQ(own.TempEntries(), std::vector<std::string>{liveName});
  }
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

// qlcheck `args` run with its standard output a full pipe and its standard
// error into `errPath`, sent SIGINT once it is blocked writing its output
// (syscall 1 on x86-64, 64 on arm64), and read to its end.
struct InterruptedRun {
  bool blocked = false;  // false: it was never seen blocked (and was killed)
  int status = 0;
  std::string out;  // what it wrote after the pipe's filler
};
InterruptedRun InterruptWhileWriting(const std::vector<std::string>& args, const std::string& errPath) {
  InterruptedRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(fds[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(n);
  ::fcntl(fds[1], F_SETFL, 0);
  std::vector<std::string> argv = {testing::BuiltProgram("qlcheck")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    if (!errPath.empty()) {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, STDERR_FILENO);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  for (int i = 0; i < 3000 && !run.blocked; ++i) {
    std::ifstream sc("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    sc >> nr;
#if defined(__x86_64__)
    run.blocked = nr == 1;
#elif defined(__aarch64__)
    run.blocked = nr == 64;
#endif
    if (!run.blocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, run.blocked ? SIGINT : SIGKILL);
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &run.status, 0);
  run.out.erase(0, filled);
  return run;
}

// Ctrl+C once the digest is over: the check is finished and its report's
// status stands. qlcheck is caught writing its report into a full pipe,
// which it reaches only after the digest.
TEST(Qlcheck, AnInterruptAfterTheDigestKeepsTheReport) {
  const fs::path dir = testing::FreshDir("qlcheck-sigint");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  const InterruptedRun run = InterruptWhileWriting({(dir / "f.txt").string()}, "");
  if (!run.blocked) GTEST_SKIP() << "could not see qlcheck blocked on its output";
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 1);  // the report's Attention, not an abort
  EXPECT_EQ(run.out.rfind("Attention!\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("[Check Signature]\n"), std::string::npos);
}

// ---- batches: trees, lists, jobs

// The "file" member of each JSON line, in order.
std::vector<std::string> FilesOf(const std::string& jsonLines) {
  std::vector<std::string> files;
  std::size_t from = 0;
  for (std::size_t nl; (nl = jsonLines.find('\n', from)) != std::string::npos; from = nl + 1) {
    files.push_back(ParseLine(jsonLines.substr(from, nl - from)).Str("file").value_or("?"));
  }
  EXPECT_EQ(from, jsonLines.size()) << "the output does not end with a whole line";
  return files;
}

void WriteSigned(const fs::path& p, std::uint32_t serial, char certLetter = 'N') {
  testing::SignedFileParts parts;
  parts.original = "file " + std::to_string(serial) + "\r\n";
  parts.serialNumber = serial;
  parts.certLetter = certLetter;
  if (certLetter == 'U') parts.certData = testing::MakeSignerInfoBlock("Signer", "Street 1");
  testing::WriteFileBytes(p, testing::MakeSignedFile(parts).bytes);
}

TEST(QlcheckBatch, ArgumentCases) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-args");
  WriteSigned(dir / "f.txt", 1);
  const std::string f = (dir / "f.txt").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // a part of standard error; "" for none
    bool header = false;  // the report comes under "== FILE" (-r may find many)
  };
  const Case cases[] = {
      {{"-j"}, 64, "option '-j' needs a number"},
      {{"--jobs", "x", f}, 64, "invalid number of jobs 'x'"},
      {{"-j-1", f}, 64, "invalid number of jobs '-1'"},
      {{"--jobs=1025", f}, 64, "invalid number of jobs '1025'"},
      {{"-0", f}, 64, "-0 (--null) goes with --files-from"},
      {{"--files-from"}, 64, "option '--files-from' needs a file name"},
      {{"--files-from", (dir / "missing").string()}, 64, "missing: No such file or directory"},
      {{"--files-from", "-", "-"}, 64, "standard input (-) can be read once only"},
      {{"-r", "--original", (dir / "o").string(), dir.string()}, 64, "take one FILE only"},
      {{"--files-from=" + (dir / "f.txt").string(), "--original", (dir / "o").string()}, 64, "take one FILE only"},
      // The batch options still check the one file named, without a summary.
      {{"-j", "3", "--quiet", f}, 1, ""},
      {{"-j0", "-r", f}, 1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto run = Qlcheck(c.args);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    if (*c.err) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out.rfind(std::string(c.header ? "== " + f + "\n" : "") + "Attention!\n", 0), 0u) << run.out;
    }
  }
}

// -r: regular files at every depth in byte order of their paths ("a b/" and
// "a.txt" before "a/"), links to files followed, links to folders and
// FIFOs not, an unreadable folder told and counted, the walk going on.
TEST(QlcheckBatch, RecursionOrderLinksAndUnreadableFolders) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-tree");
  const fs::path t = dir / "tree";
  WriteSigned(t / "a b" / "c.txt", 1);
  WriteSigned(t / "a.txt", 2);
  WriteSigned(t / "a" / "b.txt", 3);
  WriteSigned(t / "z" / "deep" / "d.txt", 4);
  WriteSigned(t / "locked" / "hidden.txt", 5);
  fs::create_symlink(t / "a.txt", t / "l-file");
  fs::create_directory_symlink(t / "z", t / "l-dir");
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
  fs::permissions(t / "locked", fs::perms::none);
  const bool lockedOut = ::access((t / "locked").c_str(), R_OK) != 0;  // not so for root

  const auto run = Qlcheck({"--json", "-r", t.string()});
  // Jobs open the files in their folders (the walk moves from folder to
  // folder and back): the same lines, problems and status.
  for (const char* format : {"--json", "--quiet", "--recursive"}) {
    const auto one = Qlcheck({format, "-r", "-j", "1", t.string()});
    for (const char* jobs : {"2", "4"}) {
      const auto many = Qlcheck({format, "-r", "-j", jobs, t.string()});
      EXPECT_EQ(many.out, one.out) << format << " -j " << jobs;
      EXPECT_EQ(many.err, one.err) << format << " -j " << jobs;
      EXPECT_EQ(many.exitCode, one.exitCode) << format << " -j " << jobs;
    }
  }
  fs::permissions(t / "locked", fs::perms::owner_all);
  std::vector<std::string> expected = {(t / "a b/c.txt").string(), (t / "a.txt").string(),
                                       (t / "a/b.txt").string(), (t / "l-file").string(),
                                       (t / "z/deep/d.txt").string()};
  if (!lockedOut) expected.insert(expected.begin() + 4, (t / "locked/hidden.txt").string());
  EXPECT_EQ(FilesOf(run.out), expected);
  if (lockedOut) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "qlcheck: " + (t / "locked").string() + ": Permission denied\n"
                       "qlcheck: 5 files: 0 Trusted, 5 Attention, 0 Warning, 0 not signed, 1 error\n");
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.err;
  }
  // A folder named without -r is a file that cannot be checked, as before.
  const auto plain = Qlcheck({"--json", t.string()});
  EXPECT_EQ(At(ParseLine(plain.out), "outcome").Int("errorCode"), -1);
  EXPECT_NE(plain.err.find("Is a directory"), std::string::npos);
}

// --files-from, from a file and from standard input: newline- or
// NUL-separated names, a last name without its separator, names holding a
// blank or a line feed, and an empty name, which is an error (not ".").
TEST(QlcheckBatch, FilesFromListsOfNames) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-list");
  const std::string a = (dir / "a.txt").string(), b = (dir / "b c.txt").string(), n = (dir / "n\nl.txt").string();
  WriteSigned(a, 1);
  WriteSigned(b, 2, 'U');
  WriteSigned(n, 3);
  struct Case {
    bool null;
    std::string list;
    std::vector<std::string> files;
    std::string err;
  };
  const std::string z(1, '\0');
  const Case cases[] = {
      {false, a + "\n" + b + "\n", {a, b}, ""},
      {false, a + "\n" + b, {a, b}, ""},
      {true, a + z + n + z + b + z, {a, n, b}, ""},
      {true, n, {n}, ""},
      {false, a + "\n\n" + b + "\n", {a, b}, "empty file name (entry 2)"},
      {true, z + a + z, {a}, "empty file name (entry 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ShownPath(c.list, true));
    testing::WriteFileBytes(dir / "list", c.list);
    std::vector<std::string> fromFile = {"--json", "--files-from", (dir / "list").string()},
                             fromStdin = {"--json", "--files-from", "-"};
    if (c.null) {
      fromFile.push_back("-0");
      fromStdin.push_back("--null");
    }
    testing::RunOptions stdinList;
    stdinList.input = c.list;
    for (const auto& run : {Qlcheck(fromFile), testing::RunProgram([&] {
                              std::vector<std::string> args = fromStdin;
                              args.insert(args.begin(), testing::BuiltProgram("qlcheck"));
                              return args;
                            }(), stdinList)}) {
      EXPECT_EQ(FilesOf(run.out), c.files);
      if (c.err.empty()) {
        EXPECT_EQ(run.exitCode, 1) << run.err;
      } else {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(", 1 error\n"), std::string::npos) << run.err;
      }
    }
  }
}

// -j N prints exactly what -j 1 prints, in the input's order, on both
// outputs: reports of every kind, a file that cannot be read and its
// message among them.
TEST(QlcheckBatch, JobsPrintWhatOneJobPrints) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-jobs");
  std::string list;
  for (int i = 0; i < 120; ++i) {
    const fs::path p = dir / ("f" + std::to_string(1000 + i) + ".txt");
    if (i % 7 == 3) {
      testing::WriteFileBytes(p, "not signed\r\n");
    } else {
      WriteSigned(p, static_cast<std::uint32_t>(i), i % 2 ? 'U' : 'N');
    }
    list += p.string() + "\n";
    if (i == 50) list += (dir / "missing.txt").string() + "\n";
  }
  testing::WriteFileBytes(dir / "list", list);
  for (const char* format : {"--json", "--quiet"}) {
    SCOPED_TRACE(format);
    const auto one = Qlcheck({format, "-j", "1", "--files-from", (dir / "list").string()});
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_NE(one.err.find("missing.txt: No such file or directory\n"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("qlcheck: 121 files: 0 Trusted, 103 Attention, 0 Warning, 17 not signed, 1 error\n"),
              std::string::npos)
        << one.err;
    for (const char* jobs : {"4", "0"}) {
      const auto many = Qlcheck({format, "-j", jobs, "--files-from", (dir / "list").string()});
      EXPECT_EQ(many.out, one.out) << jobs;
      EXPECT_EQ(many.err, one.err) << jobs;
      EXPECT_EQ(many.exitCode, one.exitCode) << jobs;
    }
  }
}

// Reports are written in large chunks, yet where standard output and
// standard error are one stream a problem still comes between the reports
// before and after it, and the summary last, whatever the number of jobs.
TEST(QlcheckBatch, ReportsAndProblemsKeepTheirOrderInOneStream) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-order");
  std::string list;
  std::vector<std::string> files;
  for (int i = 0; i < 150; ++i) {  // some 200 KB of reports
    const fs::path p = dir / ("f" + std::to_string(1000 + i) + ".txt");
    WriteSigned(p, static_cast<std::uint32_t>(i), 'U');
    files.push_back(p.string());
    if (i == 100) files.push_back((dir / "missing.txt").string());
  }
  for (const std::string& f : files) list += f + "\n";
  testing::WriteFileBytes(dir / "list", list);
  std::string first;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const auto run = testing::RunProgram({"/bin/sh", "-c", "'" + testing::BuiltProgram("qlcheck") + "' -j " + jobs +
                                                               " --files-from '" + (dir / "list").string() + "' 2>&1"});
    EXPECT_EQ(run.exitCode, 2);
    const std::string& all = run.out;
    const std::string problem = "qlcheck: " + (dir / "missing.txt").string() + ": No such file or directory\n";
    const std::size_t at = all.find(problem);
    ASSERT_NE(at, std::string::npos) << all.substr(0, 2000);
    EXPECT_LT(all.find("== " + files[100] + "\n"), at);
    EXPECT_EQ(all.find("\n== " + (dir / "missing.txt").string() + "\n"), at + problem.size());
    const std::string summary = "qlcheck: 151 files: 0 Trusted, 150 Attention, 0 Warning, 0 not signed, 1 error\n";
    ASSERT_GE(all.size(), summary.size());
    EXPECT_EQ(all.substr(all.size() - summary.size()), summary);
    // Every report once, in the list's order.
    std::size_t from = 0;
    for (const std::string& f : files) {
      const std::size_t hit = all.find("== " + f + "\n", from);
      ASSERT_NE(hit, std::string::npos) << f;
      from = hit + 1;
    }
    if (first.empty()) {
      first = all;
    } else {
      EXPECT_EQ(all, first);
    }
  }
}

// Ctrl+C in a batch with jobs, while the printing thread waits for a full
// standard output: the checks under way end with their reports, every
// report printed is whole and in the input's order, and the files left
// are counted; exit status 3.
TEST(QlcheckBatch, AnInterruptWithJobsCountsTheFilesLeft) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-sigint");
  const fs::path t = dir / "tree";
  constexpr int kFiles = 3000;  // more than the jobs' window
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path p = t / ("d" + std::to_string(i % 4)) / ("f" + std::to_string(10000 + i) + ".txt");
    if (i < 4) fs::create_directories(p.parent_path());
    testing::WriteFileBytes(p, "not signed\r\n");
    paths.push_back(p.string());
  }
  std::sort(paths.begin(), paths.end());
  const std::string errPath = (dir / "err").string();
  // Its printing thread (the main one) is the one caught writing.
  const InterruptedRun run = InterruptWhileWriting({"--json", "-j", "4", "-r", t.string()}, errPath);
  if (!run.blocked) GTEST_SKIP() << "could not see qlcheck blocked on its output";
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 3);
  const std::vector<std::string> printed = FilesOf(run.out);
  ASSERT_LT(printed.size(), paths.size());
  const auto differ = std::mismatch(printed.begin(), printed.end(), paths.begin());
  EXPECT_TRUE(differ.first == printed.end())
      << "not the first files, in order: report " << (differ.first - printed.begin()) << " of " << printed.size()
      << " is " << (differ.first == printed.end() ? "" : *differ.first) << ", not " << *differ.second;
  const std::size_t left = paths.size() - printed.size();
  const std::string err = testing::ReadFileBytes(errPath);
  EXPECT_NE(err.find("qlcheck: " + std::to_string(printed.size()) + " files: 0 Trusted, 0 Attention, 0 Warning, " +
                     std::to_string(printed.size()) + " not signed, 0 errors\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("qlcheck: interrupted: " + std::to_string(left) + " files not checked\n"), std::string::npos)
      << err;
}

// --quiet leaves out the Trusted reports (never a JSON line); the summary
// goes to standard error only, and with --quiet only when something was
// not Trusted.
TEST(QlcheckBatch, QuietAndTheSummary) {
  const fs::path dir = testing::FreshDir("qlcheck-batch-quiet");
  WriteSigned(dir / "t1.txt", 1);
  WriteSigned(dir / "t2.txt", 2);
  testing::WriteFileBytes(dir / "u.txt", "not signed\r\n");
  {
    TrustedList list;
    list.Load((dir / "trust.db").string());
    list.Add(TrustItem{"Test Signer", testing::TestKey::Fixed(0).n, 946684800, 2082672000});
    ASSERT_TRUE(list.Save());
  }
  const std::string trust = (dir / "trust.db").string(), t1 = (dir / "t1.txt").string(),
                    t2 = (dir / "t2.txt").string(), u = (dir / "u.txt").string();

  const auto all = Qlcheck({"--trust-list", trust, t1, u, t2});
  EXPECT_EQ(all.exitCode, 2);
  EXPECT_NE(all.out.find("== " + t1 + "\n"), std::string::npos);
  EXPECT_EQ(all.out.find("qlcheck:"), std::string::npos) << "the summary is never on standard output";
  EXPECT_EQ(all.err, "qlcheck: 3 files: 2 Trusted, 0 Attention, 0 Warning, 1 not signed, 0 errors\n");

  const auto quiet = Qlcheck({"--quiet", "--trust-list", trust, t1, u, t2});
  EXPECT_EQ(quiet.exitCode, 2);
  EXPECT_EQ(quiet.out.rfind("== " + u + "\nWARNING!\n", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.out.find(t1), std::string::npos);
  EXPECT_EQ(quiet.err, all.err);

  const auto quietTrusted = Qlcheck({"--quiet", "--trust-list", trust, t1, t2});
  EXPECT_EQ(quietTrusted.exitCode, 0);
  EXPECT_EQ(quietTrusted.out, "");
  EXPECT_EQ(quietTrusted.err, "");

  const auto json = Qlcheck({"--quiet", "--json", "--trust-list", trust, t1, t2});
  EXPECT_EQ(FilesOf(json.out), (std::vector<std::string>{t1, t2}));
}

}  // namespace
}  // namespace qlx
