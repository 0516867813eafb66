/*
 * Checks the file, folder, path and environment routines against real files and real process
 * state, often by tables of input and expected result. Tests that need the disk work below a
 * FreshDir folder under a name of their own, and read the outcome back with the routines under
 * test or with stat. Environment variables are changed through ScopedEnv; the umask and the
 * current folder, which the whole process shares, are saved and put back by the tests that change
 * them. ASSERT guards values that later lines depend on, while EXPECT lets the rest of a table
 * run.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;
using qlx::testing::ReadFileBytes;
using qlx::testing::ScopedEnv;
using qlx::testing::WriteFileBytes;

// Each row is converted both ways, which works because every nsec is a multiple of 100. One tick
// before 1970 is second -1 plus 9999999 ticks: -10000000 + 9999999 takes exactly 1 off the epoch.
TEST(FileTime, ConversionTable) {
  struct Case { std::int64_t sec; long nsec; std::uint64_t ticks; };
  const Case cases[] = {
      {0, 0, 116444736000000000ULL},                  // 1970-01-01
      {-11644473600LL, 0, 0},                         // 1601-01-01
      {1, 100, 116444736010000001ULL},                // one tick after a second
      {-1, 999999900, 116444735999999999ULL},         // one tick before 1970
      {800000000, 123456700, 124444736001234567ULL},  // 1995
      {2147483647, 999999900, 137919572479999999ULL}, // the end of signed 32-bit time
  };
  for (const Case& c : cases) {
    struct timespec ts{};
    ts.tv_sec = static_cast<time_t>(c.sec);
    ts.tv_nsec = c.nsec;
    EXPECT_EQ(TimespecToFileTime(ts), c.ticks) << c.sec;
    struct timespec back{};
    ASSERT_TRUE(FileTimeToTimespec(c.ticks, &back));
    EXPECT_EQ(back.tv_sec, ts.tv_sec) << c.sec;
    EXPECT_EQ(back.tv_nsec, ts.tv_nsec) << c.sec;
    EXPECT_EQ(FileTimeToUnixSeconds(c.ticks), c.sec) << c.sec;
  }
  // Nanoseconds below one tick are dropped, never rounded up.
  struct timespec fine{};
  // tv_sec is still 0, and 199 / 100 is 1, so one tick past the epoch is expected.
  fine.tv_nsec = 199;
  EXPECT_EQ(TimespecToFileTime(fine), 116444736000000001ULL);
  // Before 1601 there is no FILETIME.
  fine.tv_sec = -11644473601LL;
  // One second below the lowest row of the table; the 199 ns still in fine do not lift it back
  // into range, and the result is held at 0.
  EXPECT_EQ(TimespecToFileTime(fine), 0u);
  // One day is 86400 * 10000000 = 864000000000 ticks.
  EXPECT_EQ(UnixSecondsToFileTime(86400), 116444736000000000ULL + 864000000000ULL);
  const std::int64_t now = CurrentTime();
  EXPECT_GT(now, 1600000000);
  // now was read first, so the second reading may already lie in the next second.
  EXPECT_LE(FileTimeToUnixSeconds(CurrentFileTime()) - now, 1);
}

TEST(FileTime, EveryFieldRoundTripsThroughARealFile) {
  const fs::path dir = FreshDir("times");
  const std::string file = (dir / "f.txt").string();
  WriteFileBytes(file, "x");
  FileTimes before{};
  ASSERT_TRUE(GetFileTimes(file, &before));
  // Holds with or without a birth time, since the write time stands in for a missing one.
  EXPECT_NE(before.creation, 0u);

  // Odd tick counts, one before 1970, so that every digit must survive.
  const std::uint64_t access = 116444735123456789ULL;  // 1969
  const std::uint64_t write = 125911584001234567ULL;   // 2000
  // Differs from the write time, so that a creation time wrongly stored or mixed up would show.
  const std::uint64_t creation = 119600064009876543ULL;
  ASSERT_TRUE(SetFileTimes(file, &creation, &access, &write));
  FileTimes after{};
  ASSERT_TRUE(GetFileTimes(file, &after));
  // This time is 87.6543211 s before 1970, stored as second -88 plus 345678900 ns; both parts have
  // to come back exactly.
  EXPECT_EQ(after.lastAccess, access);
  EXPECT_EQ(after.lastWrite, write);
  // A creation time cannot be set here: accepted, and nothing changes.
  EXPECT_EQ(after.creation, before.creation);

  // A null pointer leaves that time alone.
  const std::uint64_t write2 = write + 7;
  ASSERT_TRUE(SetFileTimes(file, nullptr, nullptr, &write2));
  ASSERT_TRUE(GetFileTimes(file, &after));
  EXPECT_EQ(after.lastAccess, access);
  EXPECT_EQ(after.lastWrite, write2);
  // With only a creation time there is nothing to set, and success just means that the file
  // exists.
  EXPECT_TRUE(SetFileTimes(file, &creation, nullptr, nullptr));

  EXPECT_FALSE(GetFileTimes((dir / "missing").string(), &after));
  EXPECT_FALSE(SetFileTimes((dir / "missing").string(), nullptr, &access, &write));
  // The same call on a missing file must fail, although no time would be written.
  EXPECT_FALSE(SetFileTimes((dir / "missing").string(), &creation, nullptr, nullptr));
}

TEST(FileAttributes, ReadTable) {
  const fs::path dir = FreshDir("attrs");
  WriteFileBytes(dir / "plain.txt", "1");
  WriteFileBytes(dir / ".hidden", "1");
  WriteFileBytes(dir / "ro.txt", "1");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  WriteFileBytes(dir / ".hidden-ro", "1");
  ::chmod((dir / ".hidden-ro").c_str(), 0400);
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / ".cfg");
  // The names cover each bit alone and the pairs that can occur together. "sub/" must read like
  // "sub", and "sub/.." must not be taken for hidden because of its dots.
  struct Case { const char* name; std::uint32_t want; };
  const Case cases[] = {
      {"plain.txt", kAttrArchive},
      {".hidden", kAttrHidden},
      {"ro.txt", kAttrReadOnly},
      {".hidden-ro", kAttrHidden | kAttrReadOnly},
      {"sub", kAttrDirectory},
      {"sub/", kAttrDirectory},
      {".cfg", kAttrDirectory | kAttrHidden},
      {"sub/..", kAttrDirectory},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetFileAttributes((dir / c.name).string()), std::optional<std::uint32_t>(c.want)) << c.name;
  // A missing path gives no value at all, which differs from a value of 0.
  EXPECT_EQ(GetFileAttributes((dir / "nothing").string()), std::nullopt);
}

TEST(FileAttributes, SetMapsReadOnlyToWriteBits) {
  const fs::path dir = FreshDir("setattr");
  const std::string file = (dir / "f").string();
  WriteFileBytes(file, "1");
  ::chmod(file.c_str(), 0664);
  struct stat st{};

  ASSERT_TRUE(SetFileAttributes(file, kAttrReadOnly | kAttrArchive));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 0664 without its three write bits is 0444.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // The archive bit passed in does not come back: it is read only when no other bit is set.
  EXPECT_EQ(GetFileAttributes(file), kAttrReadOnly);

  ASSERT_TRUE(SetFileAttributes(file, kAttrArchive));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner's write bit returns. The group's, present in 0664 at the start, is not
  // remembered.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(GetFileAttributes(file), kAttrArchive);

  // Hidden (and the other bits) are accepted and change nothing.
  ASSERT_TRUE(SetFileAttributes(file, kAttrHidden));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A value without the read-only bit asks for a writable file, which this one already is, so the
  // mode stays as it was.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(GetFileAttributes(file), kAttrArchive);

  // A folder keeps its permissions.
  fs::create_directory(dir / "d");
  ASSERT_TRUE(SetFileAttributes((dir / "d").string(), kAttrReadOnly));
  // Success with no read-only bit afterwards shows that the call left the folder's mode alone.
  EXPECT_EQ(GetFileAttributes((dir / "d").string()), kAttrDirectory);
  EXPECT_FALSE(SetFileAttributes((dir / "missing").string(), 0));
}

TEST(Files, SizeExistsDelete) {
  const fs::path dir = FreshDir("size");
  WriteFileBytes(dir / "five", "12345");
  WriteFileBytes(dir / "empty", "");
  EXPECT_EQ(FileSize((dir / "five").string()), 5);
  // An empty file has size 0, which must stay distinct from the nullopt of a folder or a missing
  // file.
  EXPECT_EQ(FileSize((dir / "empty").string()), 0);
  EXPECT_EQ(FileSize(dir.string()), std::nullopt);
  EXPECT_EQ(FileSize((dir / "none").string()), std::nullopt);
  EXPECT_TRUE(FileExists((dir / "five").string()));
  EXPECT_FALSE(FileExists(dir.string()));
  EXPECT_TRUE(FolderExists(dir.string()));
  EXPECT_TRUE(FolderExists(dir.string() + "/"));
  EXPECT_FALSE(FolderExists((dir / "five").string()));
  EXPECT_FALSE(FileExists(""));
  // DeleteFile leaves folders to RemoveFolder; the lines below still need this one.
  EXPECT_FALSE(DeleteFile(dir.string()));
  EXPECT_TRUE(DeleteFile((dir / "five").string()));
  EXPECT_FALSE(FileExists((dir / "five").string()));
  // Deleting a second time fails, as the name is gone.
  EXPECT_FALSE(DeleteFile((dir / "five").string()));
}

TEST(Files, CopyWithAndWithoutReplacing) {
  const fs::path dir = FreshDir("copy");
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  // 200003 bytes are more than three of CopyFile's 65536-byte buffers (196608), so its loop must
  // run at least four times and end on a partial buffer.
  WriteFileBytes(a, std::string(200000, 'a') + "end");
  ::chmod(a.c_str(), 0640);
  const std::uint64_t write = 125911584001234567ULL;
  // An old write time, so that the copy cannot match it by simply having been made now.
  ASSERT_TRUE(SetFileTimes(a, nullptr, nullptr, &write));

  ASSERT_TRUE(CopyFile(a, b, false));
  EXPECT_EQ(ReadFileBytes(b), ReadFileBytes(a));
  FileTimes t{};
  ASSERT_TRUE(GetFileTimes(b, &t));
  EXPECT_EQ(t.lastWrite, write);
  struct stat st{};
  ASSERT_EQ(::stat(b.c_str(), &st), 0);
  // The copy is created as 0600, so the group's read bit can only come from the mode set at the
  // end.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  WriteFileBytes(b, "old");
  EXPECT_FALSE(CopyFile(a, b, false));
  // The refused copy must not have truncated the target.
  EXPECT_EQ(ReadFileBytes(b), "old");
  // Here the target exists and is shorter than the source, so it has to be emptied and written in
  // full.
  EXPECT_TRUE(CopyFile(a, b, true));
  EXPECT_EQ(ReadFileBytes(b), ReadFileBytes(a));

  // Onto itself, even by another spelling of its path: refused, contents kept.
  EXPECT_FALSE(CopyFile(a, (dir / "." / "a").string(), true));
  // 200000 times 'a' plus "end": the source was not emptied by the attempt.
  EXPECT_EQ(ReadFileBytes(a).size(), 200003u);
  // The source is opened before the target is touched, so a missing source leaves b as it is.
  EXPECT_FALSE(CopyFile((dir / "none").string(), b, true));
  EXPECT_FALSE(CopyFile(a, (dir / "no-folder" / "x").string(), true));
  // A folder can be opened for reading, so this refusal rests on the check of its type.
  EXPECT_FALSE(CopyFile(dir.string(), (dir / "c").string(), true));
}

TEST(Files, OpenElsewhereAsksByALeaseThatIsGivenBackAtOnce) {
  const fs::path dir = FreshDir("lease");
  const std::string file = (dir / "f.bin").string();
  WriteFileBytes(file, "data");
  const OpenElsewhere closed = FileOpenElsewhere(file);
  // A file nobody has open can give Unknown only where leases are unavailable, and then nothing
  // below could be tested.
  if (closed == OpenElsewhere::Unknown) GTEST_SKIP() << "the file system of " << dir << " grants no file leases";
  EXPECT_EQ(closed, OpenElsewhere::No);
  {
    // Any other open counts, for reading as well as for writing.
    std::ifstream reader(file);
    ASSERT_TRUE(reader.is_open());
    // The stream belongs to this very process, yet the answer is Yes: the lease is refused for any
    // other open descriptor, whoever holds it.
    EXPECT_EQ(FileOpenElsewhere(file), OpenElsewhere::Yes);
  }
  {
    // Append mode opens for writing without emptying the file, whose contents are compared below.
    std::ofstream writer(file, std::ios::app);
    ASSERT_TRUE(writer.is_open());
    EXPECT_EQ(FileOpenElsewhere(file), OpenElsewhere::Yes);
  }
  // The lease was released: opening the file again does not wait for it.
  EXPECT_EQ(FileOpenElsewhere(file), OpenElsewhere::No);
  EXPECT_EQ(ReadFileBytes(file), "data");
  EXPECT_EQ(FileOpenElsewhere((dir / "missing").string()), OpenElsewhere::Unknown);
  // A folder opens for reading but is no regular file, so no lease is tried.
  EXPECT_EQ(FileOpenElsewhere(dir.string()), OpenElsewhere::Unknown);
  EXPECT_EQ(FileOpenElsewhere(""), OpenElsewhere::Unknown);
}

TEST(Files, ANewFileModeIsTheUsersDefault) {
  // A mask unlike the common 022, so that a fixed 0644 would not pass: 0666 & ~027 is 0640.
  const mode_t old = ::umask(027);
  EXPECT_EQ(NewFileMode(), 0640u);
  const std::string file = (FreshDir("mode") / "f").string();
  WriteFileBytes(file, "x");
  ::chmod(file.c_str(), 0400);
  // The file was just made 0400, so 0640 afterwards can come only from this call.
  EXPECT_TRUE(SetNewFileMode(file));
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ::umask(old);
  // With the old mask back in place the answer must follow it, which shows that the mode is read
  // anew at each call.
  EXPECT_EQ(NewFileMode(), 0666u & ~static_cast<unsigned>(old));
  EXPECT_FALSE(SetNewFileMode(file + "-missing"));
}

TEST(Files, MoveRefusesExistingTarget) {
  const fs::path dir = FreshDir("move");
  WriteFileBytes(dir / "a", "A");
  WriteFileBytes(dir / "b", "B");
  EXPECT_FALSE(MoveFile((dir / "a").string(), (dir / "b").string()));
  EXPECT_TRUE(MoveFile((dir / "a").string(), (dir / "c").string()));
  // The contents also show that the refused move before left the source whole.
  EXPECT_EQ(ReadFileBytes(dir / "c"), "A");
  EXPECT_FALSE(FileExists((dir / "a").string()));
}

TEST(Files, TempFileNames) {
  const fs::path dir = FreshDir("tmpnames");
  const std::string a = MakeTempFile(dir.string(), "qlx");
  // The folder is given with a final "/" this time; the prefix check below would fail if the
  // separator were doubled.
  const std::string b = MakeTempFile(dir.string() + "/", "qlx");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // rfind with position 0 can match only at the start, so this is a "begins with" test.
  EXPECT_EQ(a.rfind(dir.string() + "/qlx", 0), 0u) << a;
  EXPECT_EQ(b.rfind(dir.string() + "/qlx", 0), 0u) << b;
  // The file exists already and is empty; the name is not merely a proposal.
  EXPECT_EQ(FileSize(a), 0);
  EXPECT_EQ(MakeTempFile((dir / "missing").string(), "qlx"), "");
}

TEST(Folders, CreateRemoveList) {
  const fs::path dir = FreshDir("list");
  const std::string sub = (dir / "sub").string();
  EXPECT_TRUE(CreateFolder(sub));
  EXPECT_FALSE(CreateFolder(sub));
  // Neither "x" nor "x/y" exists, and only one level is made at a time.
  EXPECT_FALSE(CreateFolder((dir / "x" / "y").string()));
  WriteFileBytes(dir / "sub" / "f", "1");
  EXPECT_FALSE(RemoveFolder(sub));  // not empty
  WriteFileBytes(dir / "b.bin", "1234");
  WriteFileBytes(dir / ".hid", "");

  const auto entries = ListFolder(dir.string());
  ASSERT_TRUE(entries);
  // The two files and the folder; "." and ".." are not counted, nor is the file inside "sub".
  ASSERT_EQ(entries->size(), 3u);
  // Order is by byte value, and "." sorts before the letters.
  EXPECT_EQ((*entries)[0].name, ".hid");
  EXPECT_EQ((*entries)[0].attributes, kAttrHidden);
  EXPECT_EQ((*entries)[1].name, "b.bin");
  EXPECT_EQ((*entries)[1].size, 4);
  EXPECT_EQ((*entries)[1].attributes, kAttrArchive);
  EXPECT_NE((*entries)[1].lastWrite, 0u);
  EXPECT_EQ((*entries)[2].name, "sub");
  EXPECT_EQ((*entries)[2].attributes, kAttrDirectory);
  EXPECT_EQ((*entries)[2].size, 0);
  EXPECT_FALSE(ListFolder((dir / "missing").string()));

  // The folder has to be emptied first, since RemoveFolder does not delete what is inside.
  ASSERT_TRUE(DeleteFile((dir / "sub" / "f").string()));
  EXPECT_TRUE(RemoveFolder(sub));
  EXPECT_FALSE(FolderExists(sub));
}

TEST(Paths, CurrentFolderAndFullPath) {
  // The current folder is shared by the whole process, so it is put back at the end for the tests
  // that follow.
  const std::string saved = CurrentFolder();
  const fs::path dir = FreshDir("cwd");
  ASSERT_TRUE(SetCurrentFolder(dir.string()));
  const std::string cwd = CurrentFolder();
  // The system reports the folder with symbolic links resolved, so it is compared with the
  // canonical form and not with dir itself.
  EXPECT_EQ(cwd, fs::canonical(dir).string());
  struct Case { std::string in, want; };
  // None of these paths has to exist, as folding works on the text alone. "/a/b/../c" collects a
  // and b, drops b and adds c. A final "/" survives, and an empty path stays empty.
  const Case cases[] = {
      {"/a/b/c", "/a/b/c"},
      {"/a/./b//c/", "/a/b/c/"},
      {"/a/b/../c", "/a/c"},
      {"/..", "/"},
      {"/", "/"},
      {"x.txt", cwd + "/x.txt"},
      {"./d/../y", cwd + "/y"},
      {"sub/", cwd + "/sub/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPath(c.in), c.want) << c.in;
  EXPECT_FALSE(SetCurrentFolder((dir / "missing").string()));
  ASSERT_TRUE(SetCurrentFolder(saved));
}

TEST(Paths, ProgramPathSearchesPath) {
  const fs::path dir = FreshDir("progpath");
  WriteFileBytes(dir / "bin" / "tool", "#!/bin/sh\n");
  ::chmod((dir / "bin" / "tool").c_str(), 0755);
  // Comes first in the search list but has no execute permission, so the search must pass over it
  // and go on.
  WriteFileBytes(dir / "other" / "tool", "not executable");
  const std::string pathList = (dir / "other").string() + ":" + (dir / "bin").string();
  ScopedEnv path("PATH", pathList.c_str());
  EXPECT_EQ(ProgramPath("tool"), (dir / "bin" / "tool").string());
  // A token with a "/" skips the search and is only folded; nothing needs to exist there.
  EXPECT_EQ(ProgramPath("/x/../y/prog"), "/y/prog");
  // A bare name found nowhere in the list becomes a path in the current folder, not an empty
  // string.
  EXPECT_EQ(ProgramPath("absent"), FullPath("absent"));
  EXPECT_EQ(ProgramPath(""), "");
}

TEST(Places, TempWindowsHomeUser) {
  {
    ScopedEnv tmp("TMPDIR", "/some/tmp");
    EXPECT_EQ(SystemTempFolder(), "/some/tmp/");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(SystemTempFolder(), "/tmp/");
  }
  {
    ScopedEnv win("QLX_WINDOWS_DIR", "/w");
    EXPECT_EQ(WindowsFolder(), "/w/");
  }
  {
    ScopedEnv home("HOME", "/home/ann");
    // Without this override a value from the user's own environment could hide the default below
    // the home folder.
    ScopedEnv win("QLX_WINDOWS_DIR", nullptr);
    EXPECT_EQ(HomeFolder(), "/home/ann/");
    EXPECT_EQ(WindowsFolder(), "/home/ann/.local/bin/");
  }
  const auto user = UserName();
  ASSERT_TRUE(user);
  EXPECT_FALSE(user->empty());
}

TEST(Places, DataHomeAndWritableFolders) {
  const fs::path dir = FreshDir("places");
  // This folder is never created here: the places are worked out from the text of $HOME without
  // looking at the disk.
  ScopedEnv home("HOME", (dir / "home").c_str());
  {
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    EXPECT_EQ(XdgDataHome(), (dir / "data").string());
  }
  {
    // A value that does not begin with "/" is passed over in favour of the default below the home
    // folder.
    ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(XdgDataHome(), (dir / "home").string() + "/.local/share");
  }
  fs::create_directories(dir / "prog");
  WriteFileBytes(dir / "file", "x");
  EXPECT_TRUE(FolderWritable((dir / "prog").string()));
  EXPECT_TRUE(FolderWritable((dir / "prog").string() + "/"));
  EXPECT_FALSE(FolderWritable((dir / "none").string()));
  // A plain file that may be written is still no folder to create files in.
  EXPECT_FALSE(FolderWritable((dir / "file").string()));

  EXPECT_EQ(DefaultTestFolder(), (dir / "home").string() + "/QLXtest/");
  EXPECT_EQ(PerUserFolder((dir / "prog").string() + "/", "ann"), (dir / "prog").string() + "/ann/");
  // Without the final "/" the result is the same, as the separator is added when missing.
  EXPECT_EQ(PerUserFolder((dir / "prog").string(), "ann"), (dir / "prog").string() + "/ann/");
  // A program folder that is not there (or not writable) sends the user's files to the data home.
  ScopedEnv data("XDG_DATA_HOME", (dir / "data/").c_str());
  // The final "/" of the variable is trimmed first, so the joined path has no doubled separator.
  EXPECT_EQ(PerUserFolder((dir / "none").string() + "/", "ann"), (dir / "data").string() + "/quillseal/ann/");
  EXPECT_EQ(PerUserFolder("", "ann"), (dir / "data").string() + "/quillseal/ann/");
}

TEST(Files, ReadAtAnOffsetStopsOnlyAtTheEnd) {
  const fs::path dir = FreshDir("read-at");
  WriteFileBytes(dir / "ten", "0123456789");
  const int fd = ::open((dir / "ten").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    std::size_t size;
    std::int64_t offset;
    std::string expect;  // what is read; exact when it has `size` bytes
  };
  // Reading 4 bytes at offset 8 of 10 gives only the last two; at offset 10 or 99 the count is 0,
  // not an error. For size 0 nothing is read, and ReadExactly still counts that as complete.
  const Case cases[] = {
      {4, 0, "0123"}, {4, 6, "6789"}, {4, 8, "89"}, {4, 10, ""}, {4, 99, ""}, {0, 3, ""}, {10, 0, "0123456789"},
  };
  for (const Case& c : cases) {
    // Larger than the longest read of the table, and fresh for each row so that no earlier bytes
    // remain.
    char buf[16] = {};
    EXPECT_EQ(ReadAt(fd, buf, c.size, c.offset), static_cast<std::int64_t>(c.expect.size()))
        << c.size << "@" << c.offset;
    EXPECT_EQ(std::string(buf, c.expect.size()), c.expect) << c.size << "@" << c.offset;
    EXPECT_EQ(ReadExactly(fd, buf, c.size, c.offset), c.expect.size() == c.size) << c.size << "@" << c.offset;
  }
  // The file's own position is left where it was.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
  ::close(fd);
  char buf[4];
  EXPECT_EQ(ReadAt(fd, buf, sizeof buf, 0), -1);  // closed: a failure, not an end
  EXPECT_FALSE(ReadExactly(fd, buf, sizeof buf, 0));
}

// A file opened by its name in the open folder is the one its path names;
// what is not there, or not a plain name in it, is not opened.
TEST(FolderHandle, OpensFilesByTheirNamesInTheFolder) {
  const fs::path dir = FreshDir("folder-handle");
  WriteFileBytes(dir / "a file", "in the folder");
  fs::create_directories(dir / "sub");
  WriteFileBytes(dir / "sub" / "b", "below");
  FolderHandle folder;
  EXPECT_EQ(folder.OpenFile("a file", OpenFor::Read), -1);  // not open yet
  // errno is looked at directly after the call, before another call can change it.
  EXPECT_EQ(errno, EBADF);
  // The folder must open the same way with and without a final "/". The second round also opens a
  // handle that is already open.
  for (const std::string& path : {dir.string(), dir.string() + "/"}) {
    ASSERT_TRUE(folder.Open(path)) << path;
    const int fd = folder.OpenFile("a file", OpenFor::ReadRegularOnly);
    ASSERT_GE(fd, 0) << path;
    char buf[32] = {};
    // The file holds 13 bytes and the buffer 32, so the read stops at the end and the zeros behind
    // it terminate the string.
    EXPECT_EQ(ReadAt(fd, buf, sizeof buf, 0), 13);
    EXPECT_EQ(std::string(buf), "in the folder");
    CloseFile(fd);
  }
  EXPECT_EQ(folder.OpenFile("missing", OpenFor::Read), -1);
  EXPECT_EQ(errno, ENOENT);
  // An empty name is no file in the folder, and must not open the folder itself.
  EXPECT_EQ(folder.OpenFile("", OpenFor::Read), -1);
  // Another folder replaces the first.
  ASSERT_TRUE(folder.Open((dir / "sub").string()));
  // "a file" exists only in the first folder, so finding it now would mean that the handle still
  // pointed there.
  EXPECT_EQ(folder.OpenFile("a file", OpenFor::Read), -1);
  const int below = folder.OpenFile("b", OpenFor::Read);
  EXPECT_GE(below, 0);
  CloseFile(below);
  // A file or a missing folder is no folder to open.
  EXPECT_FALSE(folder.Open((dir / "a file").string()));
  // A failed Open leaves the handle closed, not holding on to "sub" from before.
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(folder.Open((dir / "none").string()));
}

// A descriptor a thread opens in its own table is not the process's; the
// ones open before are in its copy.
TEST(Files, AThreadsPrivateDescriptorTable) {
  const fs::path dir = FreshDir("private-table");
  WriteFileBytes(dir / "before", "b");
  WriteFileBytes(dir / "inside", "i");
  // Opened before the thread starts, so that its number is already in the table the thread copies.
  const int before = OpenFile((dir / "before").string(), OpenFor::Read);
  ASSERT_GE(before, 0);
  bool privateTable = false, beforeSeen = false;
  int inside = -1;
  std::thread([&] {
    privateTable = UsePrivateDescriptorTable();
    char c = 0;
    // The contents are compared as well, to show that the number still means the same file inside
    // the thread.
    beforeSeen = ReadAt(before, &c, 1, 0) == 1 && c == 'b';
    inside = OpenFile((dir / "inside").string(), OpenFor::Read);
  }).join();
  EXPECT_TRUE(beforeSeen);
  // Needed before the check below, because fcntl on -1 would fail with EBADF as well and prove
  // nothing.
  ASSERT_GE(inside, 0);
#ifdef __linux__
  ASSERT_TRUE(privateTable);
  // Gone with the thread, or never the process's: the number is free here
  // (or a file of its own was opened under it since, which nothing here does).
  EXPECT_EQ(::fcntl(inside, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
#else
  // Elsewhere the thread shares the process's table, so the file it opened is still open here and
  // has to be closed.
  EXPECT_FALSE(privateTable);
  CloseFile(inside);
#endif
  CloseFile(before);
}

// Every name without "/" and NUL is one file name here, also what Windows
// would refuse or take otherwise.
TEST(PosixFiles, PlainFileNames) {
  // A colon, a backslash, a tab or a device name is an ordinary part of a name here, and leading
  // dots are too, as long as the name is not just "." or "..".
  for (const std::string name : {"report.txt", ".profile", "..data", "notes.", "blank ", "notes.txt:stream",
                                 "C:evil.txt", "NUL.txt", "con", "what?.txt", "*.txt", "a<b>|\"", "a\\b", "tab\tx"})
    EXPECT_TRUE(PlainFileName(name)) << name;
  // The last string is given its length of 5, since without it the text would end at the NUL and
  // become the valid name "nul".
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "/", std::string("nul\0x", 5)})
    EXPECT_FALSE(PlainFileName(name)) << ::testing::PrintToString(name);
}

}  // namespace
}  // namespace qlx::platform
