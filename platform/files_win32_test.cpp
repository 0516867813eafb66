// The Windows side of files and paths, checked with Windows' own calls: the
// attributes, the three times, temporary files, names beyond ASCII and
// beyond MAX_PATH, the drive rules of the folder routines, locking and
// replacing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "testing/run_program.h"
#include "testing/running_program_win32.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& s) { return testing::PathOfUtf8(s).wstring(); }

std::string Fresh(const char* hint) { return testing::FreshDir(hint).string() + "\\"; }

void Touch(const std::string& path, const std::string& bytes = "x") {
  FILE* f = _wfopen(W(path).c_str(), L"wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(WindowsFiles, AttributesAreTheFilesOwn) {
  const std::string dir = Fresh("attributes");
  // Wine's files on a Linux file system always carry the archive bit.
  const DWORD always = testing::UnderWine() ? FILE_ATTRIBUTE_ARCHIVE : 0;
  auto expected = [&](DWORD a) { return (a | always) ? (a | always) : FILE_ATTRIBUTE_NORMAL; };
  const std::uint32_t cases[] = {kAttrReadOnly, kAttrHidden, kAttrArchive, kAttrReadOnly | kAttrHidden | kAttrArchive, 0};
  int n = 0;
  for (const std::uint32_t set : cases) {
    SCOPED_TRACE(set);
    const std::string file = dir + "f" + std::to_string(++n);
    Touch(file);
    ASSERT_TRUE(SetFileAttributes(file, set));
    EXPECT_EQ(GetFileAttributesW(W(file).c_str()), expected(set));
    EXPECT_EQ(GetFileAttributes(file), std::optional<std::uint32_t>(expected(set)));
    SetFileAttributesW(W(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  EXPECT_EQ(GetFileAttributes(dir + "missing"), std::nullopt);
  EXPECT_TRUE(*GetFileAttributes(dir) & kAttrDirectory);
  // A read-only file cannot be deleted until the attribute goes.
  Touch(dir + "ro");
  ASSERT_TRUE(SetFileAttributes(dir + "ro", kAttrReadOnly));
  EXPECT_FALSE(DeleteFile(dir + "ro"));
  ASSERT_TRUE(SetFileAttributes(dir + "ro", kAttrArchive));
  EXPECT_TRUE(DeleteFile(dir + "ro"));
}

TEST(WindowsFiles, AllThreeTimesAreSetAndReadBack) {
  const std::string file = Fresh("times") + "t.txt";
  Touch(file);
  // 2001-05-17 12:34:56.7890123, 2010-01-02 03:04:05.0000001, 1999-12-31 23:59:59.
  const std::uint64_t creation = 126291380967890123ULL, access = 129068966450000001ULL,
                      write = 125911583990000000ULL;
  ASSERT_TRUE(SetFileTimes(file, &creation, &access, &write));
  HANDLE h = CreateFileW(W(file).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME c, a, w;
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  CloseHandle(h);
  auto ticks = [](const FILETIME& ft) { return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; };
  // Wine on a Linux file system cannot keep a creation time of its own.
  if (!testing::UnderWine()) {
    EXPECT_EQ(ticks(c), creation);
  }
  EXPECT_EQ(ticks(a), access);
  EXPECT_EQ(ticks(w), write);
  // Null leaves a time as it is.
  const std::uint64_t later = write + 10000000;
  ASSERT_TRUE(SetFileTimes(file, nullptr, nullptr, &later));
  FileTimes t;
  ASSERT_TRUE(GetFileTimes(file, &t));
  if (!testing::UnderWine()) {
    EXPECT_EQ(t.creation, creation);
  }
  EXPECT_EQ(t.lastAccess, access);
  EXPECT_EQ(t.lastWrite, later);
  EXPECT_FALSE(SetFileTimes(file + ".missing", &creation, nullptr, nullptr));
}

TEST(WindowsFiles, PlacesAreWindowsOwn) {
  wchar_t buf[MAX_PATH + 1];
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, buf), 0u);
  EXPECT_EQ(W(SystemTempFolder()), std::wstring(buf));
  ASSERT_GT(GetWindowsDirectoryW(buf, MAX_PATH), 0u);
  EXPECT_EQ(W(WindowsFolder()), std::wstring(buf) + L"\\");
  DWORD n = MAX_PATH;
  ASSERT_TRUE(GetUserNameW(buf, &n));
  EXPECT_EQ(UserName(), testing::Utf8(fs::path(buf)));
  // The executable is this test program.
  EXPECT_NE(ExecutablePath().find("platform_files_test.exe"), std::string::npos) << ExecutablePath();
  EXPECT_EQ(kSep, '\\');
  EXPECT_EQ(kExeSuffix, ".exe");
}

TEST(WindowsFiles, TemporaryFilesCarryTheirPrefix) {
  const std::string dir = Fresh("temp");
  // GetTempFileNameW: the first three characters of the prefix, four hex digits, ".tmp".
  const std::string made = MakeTempFile(dir, "qlxtemp");
  ASSERT_FALSE(made.empty());
  const std::string name = made.substr(made.rfind('\\') + 1);
  EXPECT_EQ(name.substr(0, 3), "qlx") << name;
  EXPECT_EQ(_stricmp(name.substr(name.size() - 4).c_str(), ".tmp"), 0) << name;
  EXPECT_TRUE(FileExists(made));
  // A registered one names its owner and goes with RemoveTempFile.
  const std::string owned = CreateTempFile(dir, "qlcheck");
  ASSERT_FALSE(owned.empty());
  EXPECT_NE(owned.find("qlcheck-" + PidTag()), std::string::npos) << owned;
  RemoveTempFile(owned);
  EXPECT_FALSE(FileExists(owned));
  // A leftover of a process that no longer exists is removed; one of this process stays.
  Touch(dir + "qlcheck-4000000-AbCdEf");
  Touch(dir + "qlcheck-" + PidTag() + "AbCdEf");
  EXPECT_EQ(RemoveStaleTempFiles(dir, "qlcheck"), 1);
  EXPECT_FALSE(FileExists(dir + "qlcheck-4000000-AbCdEf"));
  EXPECT_TRUE(FileExists(dir + "qlcheck-" + PidTag() + "AbCdEf"));
}

TEST(WindowsFiles, NamesBeyondAsciiAndBeyondMaxPath) {
  const std::string dir = Fresh("names");
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93.txt";  // "Grüße ✓.txt"
  Touch(dir + name, "umlaut");
  EXPECT_TRUE(FileExists(dir + name));
  EXPECT_EQ(GetFileAttributesW((W(dir) + L"Gr\u00FC\u00DFe \u2713.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  const auto listed = ListFolder(dir);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, name);
  EXPECT_EQ((*listed)[0].size, 6);

  // Folders below a path of more than 259 characters, made and used through "\\?\".
  std::string deep = dir;
  while (deep.size() < 300) deep += "level-of-a-long-path\\";
  ASSERT_EQ(EnsureFolderPath(deep, false), 2);
  EXPECT_TRUE(FolderExists(deep));
  const std::string file = deep + name;
  ASSERT_GT(file.size(), 259u);
  const int fd = OpenFile(file, OpenFor::WriteNew);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(fd, "long", 4), 0);
  EXPECT_TRUE(CloseFile(fd));
  EXPECT_EQ(FileSize(file), 4);
  EXPECT_TRUE(CopyFile(file, file + ".copy", false));
  EXPECT_FALSE(CopyFile(file, file + ".copy", false));  // no replacing unasked
  EXPECT_TRUE(DeleteFile(file + ".copy"));
  EXPECT_TRUE(DeleteFile(file));
}

TEST(WindowsPaths, DriveRulesOfTheFolderRoutines) {
  struct Case {
    const char* path;
    const char* folder;
  } const cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\"}, {"C:file.txt", "C:\\"},  {"file.txt", "\\"},
      {"C:\\file.txt", "C:\\"},    {"D:\\a\\b\\", "D:\\a\\b\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  EXPECT_EQ(FileKindOf("C:\\SETUP.EXE"), kFileKindExe);
  EXPECT_EQ(FileKindOf("C:\\a.Zip"), kFileKindZip);
  // A drive root alone exists; a network path fails at its first level.
  const std::string root = Fresh("drive").substr(0, 3);
  EXPECT_EQ(EnsureFolderPath(root, false), 1);
  EXPECT_EQ(EnsureFolderPath("\\\\nohost-qlx\\share\\a\\", false), 0);
  EXPECT_EQ(FullPath("C:\\a\\.\\b\\..\\c.txt"), "C:\\a\\c.txt");
  EXPECT_EQ(FullPath("C:/a/b"), "C:\\a\\b");
}

TEST(WindowsFiles, ReplacingLockingAndReadingAtAnOffset) {
  const std::string dir = Fresh("io");
  Touch(dir + "list", "old");
  Touch(dir + "new", "new contents");
  ASSERT_TRUE(ReplaceFile(dir + "new", dir + "list"));
  EXPECT_EQ(testing::ReadFileBytes(testing::PathOfUtf8(dir + "list")), "new contents");
  EXPECT_FALSE(FileExists(dir + "new"));
  Touch(dir + "other", "o");
  EXPECT_EQ(RenameNoReplace(dir + "other", dir + "list"), EEXIST);
  EXPECT_EQ(testing::ReadFileBytes(testing::PathOfUtf8(dir + "list")), "new contents");

  {
    std::optional<ExclusiveLock> held;
    held.emplace(dir);
    ASSERT_TRUE(held->held());
    // Another thread (as another process would) waits until it is released.
    std::atomic<bool> taken{false};
    std::thread other([&] {
      ExclusiveLock second(dir.substr(0, dir.size() - 1));  // the same folder, named otherwise
      taken = second.held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(taken);
    held.reset();
    other.join();
    EXPECT_TRUE(taken);
  }
  EXPECT_FALSE(FileExists(dir + ".lock"));  // no lock file in the user's folder

  // A read at an offset leaves the stream's position where it was.
  const int fd = OpenFile(dir + "list", OpenFor::Read);
  ASSERT_GE(fd, 0);
  FILE* f = StreamOf(fd, "rb");
  ASSERT_NE(f, nullptr);
  char c = 0;
  ASSERT_EQ(std::fread(&c, 1, 1, f), 1u);
  char buf[8] = {};
  EXPECT_EQ(ReadAt(fd, buf, 8, 4), 8);
  EXPECT_EQ(std::string(buf, 8), "contents");
  ASSERT_EQ(std::fread(&c, 1, 1, f), 1u);
  EXPECT_EQ(c, 'e');
  std::fclose(f);
}

TEST(WindowsFiles, OpenElsewhereAndTheEnvironment) {
  const std::string file = Fresh("open") + "f";
  Touch(file);
  EXPECT_EQ(FileOpenElsewhere(file), OpenElsewhere::No);
  HANDLE h = CreateFileW(W(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileOpenElsewhere(file), OpenElsewhere::Yes);
  CloseHandle(h);
  EXPECT_EQ(FileOpenElsewhere(file + ".missing"), OpenElsewhere::Unknown);

  const std::string value = "C:\\Gr\xC3\xBC\xC3\x9F" "e";
  ASSERT_TRUE(SetEnvironmentValue("QLX_TEST_VALUE", value));
  EXPECT_EQ(EnvironmentValue("QLX_TEST_VALUE"), value);
  wchar_t buf[64];
  ASSERT_GT(GetEnvironmentVariableW(L"QLX_TEST_VALUE", buf, 64), 0u);
  EXPECT_EQ(std::wstring(buf), L"C:\\Gr\u00FC\u00DFe");
  ASSERT_TRUE(SetEnvironmentValue("QLX_TEST_VALUE", std::nullopt));
  EXPECT_EQ(EnvironmentValue("QLX_TEST_VALUE"), std::nullopt);
}


TEST(WindowsFiles, TheProgramFolderIsWrittenTheInstallationsWayWhenItIsTheUsualOne) {
  struct Case {
    std::optional<std::string> known;
    std::string folder;
  } const cases[] = {
      {std::nullopt, "c:\\Program Files\\"},
      {"", "c:\\Program Files\\"},
      {"C:\\Program Files", "c:\\Program Files\\"},
      {"c:\\PROGRAM FILES\\", "c:\\Program Files\\"},
      {"D:\\Program Files", "D:\\Program Files\\"},
      {"C:\\Programme", "C:\\Programme\\"},
      {"C:\\Program Files (x86)", "C:\\Program Files (x86)\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::ProgramFilesFromKnownFolder(c.known), c.folder) << c.known.value_or("none");
}

TEST(WindowsFiles, ARunningProgramsFileIsInUseAndOthersAreNot) {
  const std::string dir = Fresh("in-use");
  const std::string program = dir + "running.exe", plain = dir + "plain.txt";
  ASSERT_TRUE(CopyFileW(W(testing::BuiltProgram("qlx_wait_for_input")).c_str(), W(program).c_str(), FALSE));
  Touch(plain);
  EXPECT_FALSE(FileInUse(program));
  EXPECT_FALSE(FileInUse(plain));
  EXPECT_FALSE(FileInUse(dir + "missing"));
  // Read-only is no use by a program: it is for the copy to fail on.
  Touch(dir + "read-only");
  ASSERT_TRUE(SetFileAttributesW(W(dir + "read-only").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(FileInUse(dir + "read-only"));
  SetFileAttributesW(W(dir + "read-only").c_str(), FILE_ATTRIBUTE_NORMAL);
  {
    // Opened by another without sharing writes: in use.
    const HANDLE held = CreateFileW(W(plain).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileInUse(plain));
    CloseHandle(held);
  }
  EXPECT_FALSE(FileInUse(plain));

  // Started, it holds its own file until it ends.
  {
    testing::RunningProgram running(program);
    ASSERT_TRUE(running.Started());
    EXPECT_TRUE(running.Running());
    EXPECT_TRUE(FileInUse(program));
  }
  EXPECT_FALSE(FileInUse(program));
}

// What Windows makes as a file name of its own, and what it takes for a
// stream, a drive, a device, a pattern or another name.
TEST(WindowsFiles, PlainFileNames) {
  for (const std::string name : {"report.txt", ".profile", "..data", "with blanks.txt", "caf\xC3\xA9.txt", "a.b.c",
                                 "COM10", "CONSOLE.txt", "lpt", "x$y"})
    EXPECT_TRUE(PlainFileName(name)) << name;
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "notes.", "blank ", "notes.txt:stream", "C:evil.txt", "NUL.txt", "nul", "con", "Aux.log", "prn",
        "COM1.log", "lpt9", "CONIN$", "what?.txt", "*.txt", "a<b", "a>b", "pipe|x", "quote\"x", "a/b", "a\\b",
        "tab\tx", std::string("nul\0x", 5)})
    EXPECT_FALSE(PlainFileName(name)) << ::testing::PrintToString(name);
}

}  // namespace
}  // namespace qlx::platform
