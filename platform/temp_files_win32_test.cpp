// The record of a run's temporary files on Windows: a run that ends removes
// it; one killed outright (TerminateProcess) leaves it, and the next start
// removes what it lists, but only files that are still the recorded ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

struct FileId {
  unsigned long long volume = 0, index = 0;
};

FileId IdOf(const fs::path& p) {
  win32::Handle h(CreateFileW(p.wstring().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(h.valid() && GetFileInformationByHandle(h.get(), &info)) << p;
  return {info.dwVolumeSerialNumber, (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A child run of the helper, its standard output read up to the first line.
struct Child {
  PROCESS_INFORMATION pi{};
  std::string firstLine;
  bool Start(const fs::path& folder, const char* mode) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring cmd = L"\"" + win32::Widen(QLX_TEMP_RECORD_CHILD) + L"\" \"" + folder.wstring() + L"\" " +
                       win32::Widen(mode);
    const bool ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (ok) {
      char c;
      DWORD n = 0;
      while (ReadFile(readEnd, &c, 1, &n, nullptr) && n == 1 && c != '\n')
        if (c != '\r') firstLine += c;  // the child's standard output is in text mode
    }
    CloseHandle(readEnd);
    return ok && !firstLine.empty();
  }
  DWORD Wait() {
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
  ~Child() {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 30000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  return out;
}

// A process id that was in use a moment ago and is free now.
DWORD DeadPid(const fs::path& folder) {
  Child c;
  EXPECT_TRUE(c.Start(folder, "end"));
  c.Wait();
  const DWORD pid = c.pi.dwProcessId;
  CloseHandle(c.pi.hProcess);
  CloseHandle(c.pi.hThread);
  c.pi = {};
  return pid;
}

class TempFileRecordWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::FreshDir("record-state");
    env_.emplace("LOCALAPPDATA", state_.string());
    records_ = testing::PathOfUtf8(TempFileRecordFolder());
    dir_ = testing::FreshDir("record-files");
  }
  fs::path state_, records_, dir_;
  std::optional<testing::ScopedEnv> env_;
};

TEST_F(TempFileRecordWin32, ARunThatEndsTakesItsRecordAndFilesWithIt) {
  EXPECT_EQ(TempFileRecordFolder(), state_.string() + "\\quillseal\\runs\\");
  Child c;
  ASSERT_TRUE(c.Start(dir_, "end"));
  EXPECT_EQ(c.Wait(), 0u);
  EXPECT_FALSE(fs::exists(testing::PathOfUtf8(c.firstLine)));
  EXPECT_TRUE(Names(records_).empty());
}

TEST_F(TempFileRecordWin32, AKilledRunsFilesGoAtTheNextStartAndALivingRunsStay) {
  Child killed, living;
  ASSERT_TRUE(killed.Start(dir_, "wait"));
  ASSERT_TRUE(living.Start(dir_, "wait"));
  const fs::path killedFile = testing::PathOfUtf8(killed.firstLine), livingFile = testing::PathOfUtf8(living.firstLine);
  ASSERT_TRUE(fs::exists(killedFile));
  ASSERT_EQ(Names(records_).size(), 2u);
  TerminateProcess(killed.pi.hProcess, 1);
  killed.Wait();
  EXPECT_TRUE(fs::exists(killedFile));  // nothing ran in the killed process

  EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 1);
  EXPECT_FALSE(fs::exists(killedFile));
  EXPECT_TRUE(fs::exists(livingFile));
  const std::vector<std::string> left = Names(records_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("run-" + std::to_string(living.pi.dwProcessId) + "-", 0), 0u) << left[0];
}

// What a dead run's record may list, and what of it the sweep removes: only
// a temporary name of the record's own process, still the recorded file.
TEST_F(TempFileRecordWin32, ADeadRunsRecordRemovesOnlyItsOwnFiles) {
  const std::string d = std::to_string(DeadPid(dir_)), other = std::to_string(DeadPid(dir_));
  fs::create_directories(records_);
  struct Entry {
    const char* why;
    fs::path file;
    std::string recorded;  // the path written into the record
    bool sameIndex;
    bool removed;
  };
  const std::string at = dir_.string() + "\\";
  const std::vector<Entry> entries = {
      {"its temporary file", dir_ / ("prog-" + d + "-AbC123"), at + "prog-" + d + "-AbC123", true, true},
      {"a dot name", dir_ / (".qlcheck-" + d + "-x1Y2z3"), at + ".qlcheck-" + d + "-x1Y2z3", true, true},
      {"not a temporary name", dir_ / "notes.txt", at + "notes.txt", true, false},
      {"another process's name", dir_ / ("prog-" + other + "-AbC123"), at + "prog-" + other + "-AbC123", true, false},
      {"replaced since", dir_ / ("prog-" + d + "-New999"), at + "prog-" + d + "-New999", false, false},
      {"with a .. level", dir_ / ("prog-" + d + "-Dot222"),
       at + "..\\" + dir_.filename().string() + "\\prog-" + d + "-Dot222", true, false},
      {"relative", dir_ / ("prog-" + d + "-Rel333"), "prog-" + d + "-Rel333", true, false},
      {"with forward slashes", dir_ / ("prog-" + d + "-Fwd444"),
       testing::PathOfUtf8(at).generic_string() + "prog-" + d + "-Fwd444", true, false},
      {"a stream of it", dir_ / ("prog-" + d + "-Str555"), at + "prog-" + d + "-Str555:x", true, false},
  };
  std::string record = "quillseal-run 1 \n";
  for (const Entry& e : entries) {
    Touch(e.file);
    const FileId id = IdOf(e.file);
    record += std::to_string(id.volume) + " " + std::to_string(id.index + (e.sameIndex ? 0 : 1)) + " " + e.recorded + "\n";
  }
  // A folder with a run's name, recorded with what it is.
  const fs::path folder = dir_ / ("prog-" + d + "-Dir666");
  fs::create_directory(folder);
  const FileId fid = IdOf(folder);
  record += std::to_string(fid.volume) + " " + std::to_string(fid.index) + " " + folder.string() + "\n";
  record += "garbage\n12 34\n-1 -2 C:\\x\n";
  record += "1 2 " + at + "prog-" + d + "-Cut777";  // cut short: no line end
  std::ofstream(records_ / ("run-" + d + "-12345"), std::ios::binary) << record;
  Touch(records_ / "run-x-1");
  Touch(records_ / "notes");

  EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 2);
  for (const Entry& e : entries) EXPECT_NE(fs::exists(e.file), e.removed) << e.why;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(records_ / ("run-" + d + "-12345")));
  EXPECT_TRUE(fs::exists(records_ / "run-x-1"));
  EXPECT_TRUE(fs::exists(records_ / "notes"));
}

// A record is its run's while the process id has the recorded start time:
// a process id handed out again does not keep a dead run's files.
TEST_F(TempFileRecordWin32, ThePidAloneDoesNotTellARunFromALaterOne) {
  Child living;
  ASSERT_TRUE(living.Start(dir_, "wait"));
  const pid_t pid = static_cast<pid_t>(living.pi.dwProcessId);
  const unsigned long long start = ProcessStartTime(pid);
  ASSERT_NE(start, 0u);
  const fs::path own = records_ / ("run-" + std::to_string(pid) + "-" + std::to_string(start));
  ASSERT_TRUE(fs::exists(own));

  // An earlier process that had the same id, dead since.
  const fs::path file = dir_ / ("prog-" + std::to_string(pid) + "-Earlr1");
  Touch(file);
  const FileId id = IdOf(file);
  const fs::path earlier = records_ / ("run-" + std::to_string(pid) + "-" + std::to_string(start - 1));
  std::ofstream(earlier, std::ios::binary) << "quillseal-run 1 \n"
                                           << id.volume << " " << id.index << " " << file.string() << "\n";
  EXPECT_EQ(RemoveTempFilesOfDeadRuns(), 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_TRUE(fs::exists(testing::PathOfUtf8(living.firstLine)));

  // The living run does not hold its record open: removed meanwhile (a
  // folder cleared while it runs), its name goes at once.
  std::error_code ec;
  EXPECT_TRUE(fs::remove(own, ec)) << ec.message();
  EXPECT_FALSE(fs::exists(own));
}

}  // namespace
}  // namespace qlx::platform
