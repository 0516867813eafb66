// Temporary files go with their process, however it ends; leftovers of a
// process that no longer exists are removed, those of a living one kept.
#include "platform/temp_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
  const fs::path dir = fs::path(SystemTempFolder()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A process id that was in use a moment ago and is free now.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Runs `body` in a child process that makes one registered temporary file
// in `dir`; returns the child's wait status and the file's path.
template <typename Body>
std::pair<int, std::string> InChild(const fs::path& dir, Body body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    InstallTempFileCleanup();
    const std::string path = CreateTempFile(dir.string(), "prog");
    if (path.empty() || ::write(fds[1], path.c_str(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(99);
    ::close(fds[1]);
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string path;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {status, path};
}

TEST(TempFiles, RemovedWhenTheProcessEndsBySignalOrExit) {
  const fs::path dir = FreshFolder("tempfiles-end");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(sig);
    const auto [status, path] = InChild(dir, [sig] { ::raise(sig); });
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).filename().string().rfind("prog-", 0), 0u) << path;
    ASSERT_TRUE(WIFSIGNALED(status)) << status;  // the signal's own course, not an exit
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::exists(path));
  }
  const auto [status, path] = InChild(dir, [] { std::exit(0); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
  // A file forgotten before the end (handed over to its user) stays.
  const auto [kept, keptPath] = InChild(dir, [dir] {
    const std::string mine = CreateTempFile(dir.string(), "keep");
    ForgetTempFile(mine);
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(kept));
  bool found = false;
  for (const auto& e : fs::directory_iterator(dir)) found |= e.path().filename().string().rfind("keep-", 0) == 0;
  EXPECT_TRUE(found);
}

TEST(TempFiles, ASignalIgnoredAtStartStaysIgnored) {
  const fs::path dir = FreshFolder("tempfiles-nohup");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    InstallTempFileCleanup();
    if (CreateTempFile(dir.string(), "prog").empty()) ::_exit(99);
    ::raise(SIGHUP);
    std::exit(7);  // still here; the file goes at exit
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(TempFiles, LeftoversOfGoneProcessesOnly) {
  const fs::path dir = FreshFolder("tempfiles-stale");
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getppid());
  const std::string mine = std::to_string(::getpid());
  Touch(dir / ("qlcheck-" + dead + "-a1B2c3"));
  Touch(dir / ("qlcheck-" + live + "-a1B2c3"));
  Touch(dir / ("qlcheck-" + mine + "-a1B2c3"));
  Touch(dir / "qlcheck-notapid-a1B2c3");
  Touch(dir / ("qlcheck-" + dead + "-short"));
  Touch(dir / ("other-" + dead + "-a1B2c3"));
  EXPECT_EQ(RemoveStaleTempFiles(dir.string(), "qlcheck"), 1);
  EXPECT_FALSE(fs::exists(dir / ("qlcheck-" + dead + "-a1B2c3")));
  for (const std::string& name : {"qlcheck-" + live + "-a1B2c3", "qlcheck-" + mine + "-a1B2c3",
                                 std::string("qlcheck-notapid-a1B2c3"), "qlcheck-" + dead + "-short",
                                 "other-" + dead + "-a1B2c3"}) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
}

TEST(TempFiles, LeftoversOfKilledSaves) {
  const fs::path dir = FreshFolder("tempfiles-saves");
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getppid());
  const fs::path list = dir / "trust.db";
  Touch(list);
  Touch(dir / ("trust.db.saving-" + dead + "-XyZ123"));
  Touch(dir / ("trust.db.saving-" + live + "-XyZ123"));
  Touch(dir / ("other.db.saving-" + dead + "-XyZ123"));
  const fs::path registry = Registry::Folder();
  fs::create_directories(registry);
  Touch(registry / ("HKEY_CURRENT_USER.txt.tmp-" + dead + "-XyZ123"));
  Touch(registry / ("HKEY_CURRENT_USER.txt.tmp-" + live + "-XyZ123"));

  EXPECT_EQ(RemoveStaleSaveFiles(list.string()), 2);
  EXPECT_FALSE(fs::exists(dir / ("trust.db.saving-" + dead + "-XyZ123")));
  EXPECT_FALSE(fs::exists(registry / ("HKEY_CURRENT_USER.txt.tmp-" + dead + "-XyZ123")));
  EXPECT_TRUE(fs::exists(list));
  EXPECT_TRUE(fs::exists(dir / ("trust.db.saving-" + live + "-XyZ123")));
  EXPECT_TRUE(fs::exists(dir / ("other.db.saving-" + dead + "-XyZ123")));
  EXPECT_TRUE(fs::exists(registry / ("HKEY_CURRENT_USER.txt.tmp-" + live + "-XyZ123")));
}

// What a record may list, and what of it a dead run's sweep removes: only a
// temporary name of the record's own process, still the recorded file,
// reached without a symbolic link.
TEST(TempFileRecord, ADeadRunsRecordRemovesOnlyItsOwnFiles) {
  const fs::path dir = FreshFolder("record-sweep");
  const fs::path elsewhere = FreshFolder("record-sweep-elsewhere");
  fs::create_directory_symlink(elsewhere, dir / "link");
  const fs::path records = TempFileRecordFolder();
  fs::create_directories(records);
  const pid_t dead = DeadPid();
  const std::string d = std::to_string(dead), other = std::to_string(DeadPid());

  struct Entry {
    const char* why;
    fs::path file;      // what is made
    fs::path recorded;  // the path written into the record
    bool sameInode;     // the record names the file's own inode
    bool removed;
  };
  const std::vector<Entry> entries = {
      {"its temporary file", dir / ("prog-" + d + "-AbC123"), dir / ("prog-" + d + "-AbC123"), true, true},
      {"a dot name", dir / (".qlcheck-" + d + "-x1Y2z3"), dir / (".qlcheck-" + d + "-x1Y2z3"), true, true},
      {"not a temporary name", dir / "notes.txt", dir / "notes.txt", true, false},
      {"another process's name", dir / ("prog-" + other + "-AbC123"), dir / ("prog-" + other + "-AbC123"), true, false},
      {"a name no program of ours gives", dir / ("a b-" + d + "-AbC123"), dir / ("a b-" + d + "-AbC123"), true, false},
      {"replaced since", dir / ("prog-" + d + "-New999"), dir / ("prog-" + d + "-New999"), false, false},
      {"through a symbolic link", elsewhere / ("prog-" + d + "-LnK111"), dir / "link" / ("prog-" + d + "-LnK111"),
       true, false},
      {"with a .. level", dir / ("prog-" + d + "-Dot222"), dir / ".." / dir.filename() / ("prog-" + d + "-Dot222"),
       true, false},
      {"relative", dir / ("prog-" + d + "-Rel333"), fs::path("prog-" + d + "-Rel333"), true, false},
  };
  std::string record = "quillseal-run 1 00000000-0000-0000-0000-000000000000\n";
  for (const Entry& e : entries) {
    Touch(e.file);
    struct stat st {};
    ASSERT_EQ(::stat(e.file.c_str(), &st), 0) << e.why;
    record += std::to_string(st.st_dev) + " " + std::to_string(st.st_ino + (e.sameInode ? 0 : 1)) + " " +
              e.recorded.string() + "\n";
  }
  // A symbolic link and a folder with a run's name, recorded with what they
  // lead to or are.
  Touch(elsewhere / "target");
  fs::create_symlink(elsewhere / "target", dir / ("prog-" + d + "-Sym444"));
  fs::create_directory(dir / ("prog-" + d + "-Dir555"));
  for (const fs::path& p : {dir / ("prog-" + d + "-Sym444"), dir / ("prog-" + d + "-Dir555")}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    record += std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + p.string() + "\n";
  }
  record += "garbage\n12 34\n-1 -2 /x\n";
  record += "1 2 " + (dir / ("prog-" + d + "-Cut666")).string();  // cut short: no line end
  std::ofstream(records / ("run-" + d + "-12345"), std::ios::binary) << record;
  // Names that are no record of ours are left alone.
  Touch(records / "run-x-1");
  Touch(records / "notes");

  EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 2);
  for (const Entry& e : entries) EXPECT_NE(fs::exists(e.file), e.removed) << e.why;
  EXPECT_TRUE(fs::exists(elsewhere / "target"));
  EXPECT_TRUE(fs::is_symlink(dir / ("prog-" + d + "-Sym444")));
  EXPECT_TRUE(fs::is_directory(dir / ("prog-" + d + "-Dir555")));
  EXPECT_FALSE(fs::exists(records / ("run-" + d + "-12345")));
  EXPECT_TRUE(fs::exists(records / "run-x-1"));
  EXPECT_TRUE(fs::exists(records / "notes"));
}

// A record is its run's while the process id has the recorded start time in
// this boot: a living run keeps its files; a run whose process id was handed
// out again, or a run of an earlier boot, is dead.
TEST(TempFileRecord, ThePidAloneDoesNotTellARunFromALaterOne) {
  const fs::path dir = FreshFolder("record-reuse");
  const fs::path records = TempFileRecordFolder();
  fs::create_directories(records);
  const pid_t me = ::getpid(), parent = ::getppid();
  const unsigned long long myStart = ProcessStartTime(me), parentStart = ProcessStartTime(parent);
  ASSERT_NE(myStart, 0u);
  ASSERT_NE(parentStart, 0u);
  std::string boot;
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
  struct Case {
    const char* why;
    pid_t pid;
    unsigned long long start;
    std::string bootId;
    bool removed;
  };
  const Case cases[] = {
      {"a living run", parent, parentStart, boot, false},
      {"a living run, header not written yet", parent, parentStart, "", false},
      {"its process id in use by a later process", parent, parentStart + 1, boot, true},
      {"a run of an earlier boot", parent, parentStart, "00000000-0000-0000-0000-000000000000", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const fs::path file = dir / ("prog-" + std::to_string(c.pid) + "-Case0" + std::to_string(++n));
    Touch(file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const fs::path record = records / ("run-" + std::to_string(c.pid) + "-" + std::to_string(c.start));
    {
      std::ofstream out(record, std::ios::binary);
      if (!c.bootId.empty()) out << "quillseal-run 1 " << c.bootId << "\n";
      out << st.st_dev << " " << st.st_ino << " " << file.string() << "\n";
    }
    EXPECT_EQ(RemoveTempFilesOfDeadRuns(), c.removed ? 1 : 0);
    EXPECT_NE(fs::exists(file), c.removed);
    EXPECT_NE(fs::exists(record), c.removed);
    fs::remove(record);
  }
}

// A run's record goes with a normal end; one killed outright leaves its
// record and files, which the next start removes.
TEST(TempFileRecord, AKilledRunsFilesGoAtTheNextStart) {
  const fs::path dir = FreshFolder("record-killed");
  const testing::ScopedEnv state("XDG_STATE_HOME", FreshFolder("record-killed-state").string());
  const fs::path records = TempFileRecordFolder();
  auto run = [&dir](bool kill) {
    const auto [status, path] = InChild(dir, [kill, &dir] {
      StartTempFileRecord();
      // Made after the record started, in a folder reached through a link.
      if (CreateTempFile((dir / "via").string(), ".prog").empty()) ::_exit(98);
      if (kill) ::raise(SIGKILL);
      std::exit(0);
    });
    return std::make_pair(status, path);
  };
  fs::create_directory_symlink(".", dir / "via");
  const auto [ended, endedPath] = run(false);
  ASSERT_TRUE(WIFEXITED(ended)) << ended;
  EXPECT_FALSE(fs::exists(endedPath));
  EXPECT_TRUE(fs::is_empty(records));

  // The file InChild made before the record started is left to the names'
  // own rule (RemoveStaleTempFiles); the one after it goes by the record.
  const auto [killed, killedPath] = run(true);
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  EXPECT_TRUE(fs::exists(killedPath));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(".prog-", 0) == 0) left.push_back(e.path());
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(fs::is_empty(records));
  EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 1);
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_TRUE(fs::exists(killedPath));
  EXPECT_TRUE(fs::is_empty(records));
}

// A dead run's record in `records` that lists one temporary file of its
// own, made in `dir`: the record's path and the file's.
std::pair<fs::path, fs::path> DeadRunRecord(const fs::path& records, const fs::path& dir, const std::string& padding = "") {
  const std::string pid = std::to_string(DeadPid());
  const fs::path file = dir / ("prog-" + pid + "-Hst001");
  Touch(file);
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  const fs::path record = records / ("run-" + pid + "-12345");
  std::ofstream(record, std::ios::binary) << "quillseal-run 1 00000000-0000-0000-0000-000000000000\n"
                                           << st.st_dev << " " << st.st_ino << " " << file.string() << "\n"
                                           << padding;
  return {record, file};
}

// Records that are not plainly this user's own files are not read: a link to
// a record, a record of another user's (as root sees them in a home it was
// started with), one far larger than a run writes, a pipe with a record's
// name. Nor is a file of another user's removed that a record lists.
TEST(TempFileRecord, HostileRecordsAreNotRead) {
  const fs::path dir = FreshFolder("record-hostile");
  const fs::path elsewhere = FreshFolder("record-hostile-elsewhere");
  const fs::path records = TempFileRecordFolder();
  fs::create_directories(records);
  const bool root = ::geteuid() == 0;  // only root can give a file away
  struct Case {
    const char* why;
    bool needsRoot;
    std::function<fs::path()> plant;  // makes the record; returns the file it lists
  };
  const std::vector<Case> cases = {
      {"a link to a record", false,
       [&] {
         const auto [record, file] = DeadRunRecord(elsewhere, dir);
         fs::create_symlink(record, records / record.filename());
         return file;
       }},
      {"another user's record", true,
       [&] {
         const auto [record, file] = DeadRunRecord(records, dir);
         EXPECT_EQ(::chown(record.c_str(), 65534, 65534), 0);
         return file;
       }},
      {"a record of more than 1 MiB", false,
       [&] { return DeadRunRecord(records, dir, std::string((1 << 20) + 1, '#')).second; }},
      {"a file of another user's", true,
       [&] {
         const auto [record, file] = DeadRunRecord(records, dir);
         EXPECT_EQ(::chown(file.c_str(), 65534, 65534), 0);
         return file;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needsRoot && !root) continue;
    const fs::path file = c.plant();
    EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 0);
    EXPECT_TRUE(fs::exists(file));
    for (const auto& e : fs::directory_iterator(records)) fs::remove(e.path());
  }
  // A pipe is not opened for reading (which would wait for a writer).
  ASSERT_EQ(::mkfifo((records / ("run-" + std::to_string(DeadPid()) + "-1")).c_str(), 0600), 0);
  EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 0);
  for (const auto& e : fs::directory_iterator(records)) fs::remove(e.path());
}

// The folder of the records must be the user's own folder: when it is a link
// to another folder, or someone else's folder, a start neither sweeps it, nor
// writes its record there, nor changes its mode.
TEST(TempFileRecord, AFolderOfRecordsThatIsNotOursIsLeftAlone) {
  const fs::path dir = FreshFolder("record-folder");
  struct Case {
    const char* why;
    bool needsRoot;
    bool link;  // runs/ a link to the folder; else the folder itself, given away
  };
  for (const Case& c : {Case{"a link to a folder", false, true}, Case{"another user's folder", true, false}}) {
    SCOPED_TRACE(c.why);
    if (c.needsRoot && ::geteuid() != 0) continue;
    const fs::path state = FreshFolder(std::string("record-folder-state-") + (c.link ? "link" : "owner"));
    const fs::path target = FreshFolder(std::string("record-folder-target-") + (c.link ? "link" : "owner"));
    const testing::ScopedEnv env("XDG_STATE_HOME", state.string());
    fs::create_directories(state / "quillseal");
    const fs::path records = c.link ? target : state / "quillseal" / "runs";
    if (c.link) fs::create_directory_symlink(target, state / "quillseal" / "runs");
    else fs::create_directory(records);
    ::chmod(records.c_str(), 0755);
    const auto [record, file] = DeadRunRecord(records, dir);
    if (!c.link) {
      ASSERT_EQ(::chown(records.c_str(), 65534, 65534), 0);
    }
    const auto [status, childFile] = InChild(dir, [] {
      StartTempFileRecord();
      ::raise(SIGKILL);  // a record it made would stay
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(fs::exists(file));
    std::vector<fs::path> held;
    for (const auto& e : fs::directory_iterator(records)) held.push_back(e.path());
    EXPECT_EQ(held, std::vector<fs::path>{record});
    struct stat st {};
    ASSERT_EQ(::stat(records.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    fs::remove(childFile);
  }
}

}  // namespace
}  // namespace qlx::platform
