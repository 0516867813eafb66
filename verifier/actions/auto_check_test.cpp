// The auto-check machine over real folders: which file a tick takes, the
// handling of one file (check, copy, delete), the failures that switch the
// function off, and ticks and messages that arrive during a check.
#include "platform/paths.h"
#include "verifier/actions/auto_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using testing::MakeSignedFile;
using testing::SignedFileParts;

std::string Signed(const std::string& text) {
  SignedFileParts parts;
  parts.original = text;
  return MakeSignedFile(parts).bytes;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A test folder with its auto-check and checked folders, a session and the
// settings, and the window's check start as the view does it.
struct World {
  fs::path test = testing::FreshDir("autocheck");
  fs::path autochk = test / "autochk";
  fs::path checked = test / "checked.bak";
  CheckSession session;
  AppSettings settings;
  AutoCheck machine{autochk.string() + "/", checked.string() + "/"};
  std::vector<int> sleeps;
  std::vector<std::string> checkedPaths;  // what each check start saw as currentFile
  std::function<void()> duringCheck;      // runs inside the check, as dispatched messages do

  World() {
    fs::create_directories(autochk);
    fs::create_directories(checked);
    session.builder.isTrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
    session.ReserveTemporaryFiles(test.string() + "/");
    settings.defInputDir = "/where/the/user/was/";
    machine.sleep = [this](int ms) { sleeps.push_back(ms); };
  }
  ~World() { session.DeleteTemporaryFiles(); }

  bool StartCheck() {
    settings.defInputDir = platform::FolderOfPath(session.currentFile);
    checkedPaths.push_back(session.currentFile);
    CheckUi ui;
    ui.beforeVerify = [this] {
      if (duringCheck) duringCheck();
    };
    return session.StartCheck(ui);
  }
  AutoCheck::MessageResult Message() {
    return machine.OnAutoCheckMessage(session, settings, [this] { return StartCheck(); });
  }
  // A tick that sees the folder as it now is: what it lists is taken by a
  // later tick once it is unchanged.
  void Settle() { EXPECT_FALSE(machine.Tick().postMessage) << "a file was taken at its first sighting"; }
  std::string Src(const std::string& name) const { return (autochk / name).string(); }
  std::string Dst(const std::string& name) const { return (checked / name).string(); }
};

TEST(AutoCheck, ATickTakesTheFirstFileThatIsNoFolderNotHiddenAndNotEmpty) {
  World w;
  fs::create_directories(w.autochk / "a-folder");
  testing::WriteFileBytes(w.autochk / ".hidden", Signed("hidden"));
  testing::WriteFileBytes(w.autochk / "b-empty", "");
  testing::WriteFileBytes(w.autochk / "c-readonly", Signed("read-only"));
  ::chmod((w.autochk / "c-readonly").c_str(), 0444);
  testing::WriteFileBytes(w.autochk / "d-plain", Signed("plain"));

  w.Settle();
  const AutoCheck::TickResult t = w.machine.Tick();
  EXPECT_TRUE(t.postMessage);
  EXPECT_EQ(w.machine.sourcePath(), w.Src("c-readonly"));
  EXPECT_EQ(w.machine.destinationPath(), w.Dst("c-readonly"));
  // Entries were passed over before it: the tick waits.
  EXPECT_EQ(t.waitedMs, 200);
  EXPECT_EQ(w.sleeps, std::vector<int>{200});
  EXPECT_EQ(t.nextIntervalMs, 500);
  EXPECT_EQ(AutoCheck::FirstInterval(), 1000);
}

TEST(AutoCheck, FoldersHiddenAndEmptyFilesAloneAreNeverChosen) {
  World w;
  fs::create_directories(w.autochk / "sub");
  testing::WriteFileBytes(w.autochk / "sub" / "inside", Signed("in a subfolder"));
  testing::WriteFileBytes(w.autochk / ".partial", Signed("hidden"));
  testing::WriteFileBytes(w.autochk / "empty", "");
  for (int i = 0; i < 3; ++i) {
    const AutoCheck::TickResult t = w.machine.Tick();
    EXPECT_FALSE(t.postMessage);
    EXPECT_EQ(t.nextIntervalMs, 500);
  }
  EXPECT_TRUE(w.sleeps.empty());
  // A message without a chosen file does nothing.
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Ignored);
  EXPECT_TRUE(w.checkedPaths.empty());

  // The empty file is taken once it has content that a tick saw unchanged.
  testing::WriteFileBytes(w.autochk / "empty", Signed("now with content"));
  w.Settle();
  EXPECT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.machine.sourcePath(), w.Src("empty"));
}

TEST(AutoCheck, PartialDownloadNamesAreNeverTaken) {
  struct Case {
    const char* name;
    bool partial;
  };
  const Case cases[] = {
      {"film.mkv.part", true},       {"setup.exe.crdownload", true}, {"Report.PDF.Download", true},
      {".~lock.report.odt#", true},  {".config", true},              {"part", false},
      {"file.party", false},         {"download.zip", false},        {"notes.part.txt", false},
  };
  World w;
  for (const Case& c : cases) {
    EXPECT_EQ(IsPartialDownloadName(c.name), c.partial) << c.name;
    if (c.partial) testing::WriteFileBytes(w.autochk / c.name, Signed(c.name));
  }
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.machine.Tick().postMessage);

  // The browser gives the finished download its name.
  fs::rename(w.autochk / "film.mkv.part", w.autochk / "film.mkv");
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.machine.sourcePath(), w.Src("film.mkv"));
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_EQ(testing::ReadFileBytes(w.Dst("film.mkv")), Signed("film.mkv.part"));
}

// A child process that creates a file, holds it open and appends one piece
// of 100 bytes each time the test asks, pausing in between; it closes the
// file and ends when told. Only plain system calls run in the child.
class SlowWriter {
 public:
  static constexpr std::size_t kPiece = 100;

  explicit SlowWriter(const fs::path& path) : path_(path.string()) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return;
    }
    const std::string piece(kPiece, 'x');
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      char c = fd < 0 ? 'e' : 'k';
      if (::write(fromChild[1], &c, 1) != 1 || fd < 0) ::_exit(1);
      while (::read(toChild[0], &c, 1) == 1) {
        if (c == 'c') ::close(fd);
        else if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) ::_exit(1);
        c = 'k';
        if (::write(fromChild[1], &c, 1) != 1) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    command_ = toChild[1];
    answer_ = fromChild[0];
    ready_ = pid_ > 0 && Answered();
  }
  ~SlowWriter() {
    if (command_ >= 0) ::close(command_);  // the child's read ends: it exits
    if (answer_ >= 0) ::close(answer_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  SlowWriter(const SlowWriter&) = delete;
  SlowWriter& operator=(const SlowWriter&) = delete;

  bool ready() const { return ready_; }
  bool WritePiece() { return Ask('w'); }
  // Closes the file and ends the child.
  bool Finish() {
    if (!Ask('c')) return false;
    ::close(command_);
    command_ = -1;
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ended;
  }

 private:
  bool Ask(char c) { return command_ >= 0 && ::write(command_, &c, 1) == 1 && Answered(); }
  bool Answered() {
    char c = 0;
    return ::read(answer_, &c, 1) == 1 && c == 'k';
  }

  std::string path_;
  pid_t pid_ = -1;
  int command_ = -1;
  int answer_ = -1;
  bool ready_ = false;
};

TEST(AutoCheck, AFileStillBeingWrittenIsTakenOnlyAfterItsWriterClosedItAndAnotherTickPassed) {
  World w;
  // Whether this file system grants leases at all: a file nobody holds open.
  testing::WriteFileBytes(w.test / "probe", "x");
  if (platform::FileOpenElsewhere((w.test / "probe").string()) != platform::OpenElsewhere::No)
    GTEST_SKIP() << "the file system of " << w.test << " grants no file leases; only the unchanged-size rule applies";

  SlowWriter writer(w.autochk / "download.bin");
  ASSERT_TRUE(writer.ready());
  for (int piece = 0; piece < 5; ++piece) {
    ASSERT_TRUE(writer.WritePiece());
    // Between two pieces the size and time stay the same for several ticks:
    // only the writer's open file keeps it from being taken.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.machine.Tick().postMessage) << "piece " << piece;
  }
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Ignored);
  EXPECT_TRUE(w.checkedPaths.empty());

  ASSERT_TRUE(writer.Finish());
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_EQ(w.checkedPaths, std::vector<std::string>{w.Src("download.bin")});
  // The whole file was checked and kept.
  EXPECT_EQ(testing::ReadFileBytes(w.Dst("download.bin")), std::string(5 * SlowWriter::kPiece, 'x'));
  EXPECT_FALSE(fs::exists(w.Src("download.bin")));
}

TEST(AutoCheck, WithoutLeasesAFileIsTakenOnceTwoTicksSawTheSameSizeAndTime) {
  World w;
  std::vector<std::string> asked;
  w.machine.openElsewhere = [&asked](const std::string& path) {
    asked.push_back(path);
    return platform::OpenElsewhere::Unknown;
  };
  const fs::path file = w.autochk / "growing.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (int piece = 0; piece < 3; ++piece) {
      out << std::string(100, 'a' + piece);
      out.flush();
      EXPECT_FALSE(w.machine.Tick().postMessage) << "piece " << piece;
    }
  }
  EXPECT_EQ(asked, std::vector<std::string>(3, w.Src("growing.txt")));
  // The size stays, the write time moves (a writer that set the size first).
  const std::uint64_t earlier = platform::UnixSecondsToFileTime(1000000000);
  ASSERT_TRUE(platform::SetFileTimes(file.string(), nullptr, nullptr, &earlier));
  EXPECT_FALSE(w.machine.Tick().postMessage);
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_EQ(testing::ReadFileBytes(w.Dst("growing.txt")).size(), 300u);
}

TEST(AutoCheck, AMissingFolderIsAnEmptyOne) {
  World w;
  AutoCheck machine((w.test / "nowhere").string() + "/", w.checked.string() + "/");
  EXPECT_FALSE(machine.Tick().postMessage);
  EXPECT_EQ(machine.state(), AutoCheck::State::Idle);
}

TEST(AutoCheck, TwoFilesAreHandledOneAfterTheOther) {
  World w;
  testing::WriteFileBytes(w.autochk / "one.txt", Signed("first"));
  testing::WriteFileBytes(w.autochk / "two.txt", Signed("second"));
  testing::WriteFileBytes(w.checked / "old.txt", "copy kept from before");
  w.Settle();

  // During the machine's own check, ticks and a second message do nothing.
  std::vector<bool> ticksDuringCheck;
  std::vector<AutoCheck::MessageResult> messagesDuringCheck;
  w.duringCheck = [&] {
    ticksDuringCheck.push_back(w.machine.Tick().postMessage);
    messagesDuringCheck.push_back(w.Message());
    EXPECT_EQ(w.machine.state(), AutoCheck::State::Handling);
  };

  for (const std::string name : {"one.txt", "two.txt"}) {
    SCOPED_TRACE(name);
    const AutoCheck::TickResult t = w.machine.Tick();
    ASSERT_TRUE(t.postMessage);
    EXPECT_EQ(t.waitedMs, 0);  // the first entry listed
    EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
    // The check ran on the file in the auto-check folder, and its report names it.
    EXPECT_EQ(w.checkedPaths.back(), w.Src(name));
    EXPECT_EQ(w.session.lastResult, kVerifyValid);
    EXPECT_NE(w.session.builder.report.body.find(w.Src(name)), std::string::npos);
    // Later commands act on the copy; the checked folder holds only it.
    EXPECT_EQ(w.session.currentFile, w.Dst(name));
    EXPECT_EQ(Names(w.checked), std::vector<std::string>{name});
    EXPECT_EQ(testing::ReadFileBytes(w.Dst(name)), Signed(name == "one.txt" ? "first" : "second"));
    EXPECT_FALSE(fs::exists(w.Src(name)));
    EXPECT_EQ(w.settings.defInputDir, "/where/the/user/was/");
    EXPECT_EQ(w.machine.state(), AutoCheck::State::Idle);
    EXPECT_FALSE(w.machine.busy());
  }
  EXPECT_EQ(ticksDuringCheck, (std::vector<bool>{false, false}));
  EXPECT_EQ(messagesDuringCheck,
            (std::vector<AutoCheck::MessageResult>{AutoCheck::MessageResult::Ignored,
                                                   AutoCheck::MessageResult::Ignored}));
  EXPECT_EQ(w.checkedPaths.size(), 2u);
  EXPECT_FALSE(w.machine.Tick().postMessage);
  // A stray second message for a file already handled starts no check.
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Ignored);
  EXPECT_EQ(w.checkedPaths.size(), 2u);
}

TEST(AutoCheck, AFileThatFailsItsCheckIsStillCopiedAndRemoved) {
  World w;
  testing::WriteFileBytes(w.autochk / "page.html", "<html>not signed</html>");
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_EQ(w.session.lastResult, kVerifyMalformed);
  EXPECT_FALSE(fs::exists(w.Src("page.html")));
  EXPECT_TRUE(fs::exists(w.Dst("page.html")));
}

TEST(AutoCheck, AReadOnlyFileIsCheckedCopiedAndThenSwitchesTheFunctionOff) {
  World w;
  testing::WriteFileBytes(w.autochk / "locked.txt", Signed("protected"));
  ::chmod((w.autochk / "locked.txt").c_str(), 0444);
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);

  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Error Deleting Temporary File", MbAnswer::Ok);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Disabled);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Error Deleting File:\n" + w.Src("locked.txt") +
                "\nThe auto-checking function is disabled. You must manually delete this file and re-start this "
                "program to re-enable the auto-checking function.");
  EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Error);
  EXPECT_EQ(boxes.Shown()[0].buttons, platform::MbButtons::Ok);
  EXPECT_EQ(w.checkedPaths, std::vector<std::string>{w.Src("locked.txt")});
  EXPECT_TRUE(fs::exists(w.Src("locked.txt")));
  EXPECT_TRUE(fs::exists(w.Dst("locked.txt")));
  EXPECT_EQ(w.session.currentFile, w.Dst("locked.txt"));
  EXPECT_EQ(w.settings.defInputDir, "/where/the/user/was/");
  EXPECT_EQ(w.machine.state(), AutoCheck::State::Disabled);

  // Later files stay where they are, and the message is shown only once.
  testing::WriteFileBytes(w.autochk / "later.txt", Signed("later"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Ignored);
  EXPECT_TRUE(fs::exists(w.Src("later.txt")));
  EXPECT_EQ(w.checkedPaths.size(), 1u);
}

TEST(AutoCheck, AFailedCopyKeepsTheSourceAndSwitchesTheFunctionOff) {
  World w;
  testing::WriteFileBytes(w.autochk / "only.txt", Signed("the user's only copy"));
  // Something that is no file blocks the copy's place.
  fs::create_directories(w.checked / "only.txt");
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);

  testing::ScriptedMessageBoxes boxes;
  boxes.Expect(AutoCheck::kCopyErrorTitle, MbAnswer::Ok);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Disabled);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const std::string& text = boxes.Shown()[0].text;
  EXPECT_NE(text.find(w.Src("only.txt")), std::string::npos);
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_NE(text.find("The auto-checking function is disabled."), std::string::npos);
  EXPECT_EQ(text, AutoCheck::CopyErrorText(w.Src("only.txt"), w.Dst("only.txt")));

  EXPECT_EQ(testing::ReadFileBytes(w.Src("only.txt")), Signed("the user's only copy"));
  EXPECT_EQ(w.checkedPaths, std::vector<std::string>{w.Src("only.txt")});
  EXPECT_EQ(w.session.currentFile, w.Src("only.txt"));  // no copy to point at
  EXPECT_EQ(w.settings.defInputDir, "/where/the/user/was/");
  EXPECT_EQ(w.machine.state(), AutoCheck::State::Disabled);
  EXPECT_FALSE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Ignored);
  EXPECT_EQ(w.checkedPaths.size(), 1u);
}

TEST(AutoCheck, DuringTheUsersCheckTheFileWaitsAndAnEarlyMessageIsDeferred) {
  World w;
  const std::string userFile = (w.test / "big.txt").string();
  testing::WriteFileBytes(userFile, Signed("the user's own file"));
  testing::WriteFileBytes(w.autochk / "saved.txt", Signed("saved from a browser"));
  w.Settle();

  // The tick has posted its message; before it arrives the user drops a file.
  ASSERT_TRUE(w.machine.Tick().postMessage);
  std::vector<bool> ticks;
  std::vector<AutoCheck::MessageResult> messages;
  w.duringCheck = [&] {
    ticks.push_back(w.machine.Tick().postMessage);
    messages.push_back(w.Message());
  };
  w.session.currentFile = userFile;
  ASSERT_TRUE(w.StartCheck());
  EXPECT_EQ(ticks, std::vector<bool>{false});
  EXPECT_EQ(messages, std::vector<AutoCheck::MessageResult>{AutoCheck::MessageResult::Deferred});
  // No check inside the user's check; the user's report stands.
  EXPECT_EQ(w.checkedPaths, std::vector<std::string>{userFile});
  EXPECT_EQ(w.session.currentFile, userFile);
  EXPECT_TRUE(fs::exists(w.Src("saved.txt")));

  // The first tick after the check delivers it again.
  w.duringCheck = nullptr;
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_EQ(w.checkedPaths.back(), w.Src("saved.txt"));
  EXPECT_FALSE(fs::exists(w.Src("saved.txt")));
  EXPECT_EQ(w.session.currentFile, w.Dst("saved.txt"));
}

TEST(AutoCheck, ADeferredFileThatWentAwayLeavesAFreshChoice) {
  World w;
  testing::WriteFileBytes(w.autochk / "a.txt", Signed("a"));
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);
  w.duringCheck = [&] {
    EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Deferred);
    fs::remove(w.autochk / "a.txt");
    testing::WriteFileBytes(w.autochk / "b.txt", Signed("b"));
  };
  w.session.currentFile = (w.test / "user.txt").string();
  testing::WriteFileBytes(w.session.currentFile, Signed("user"));
  ASSERT_TRUE(w.StartCheck());
  w.duringCheck = nullptr;
  w.Settle();  // b.txt came after the last tick
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.machine.sourcePath(), w.Src("b.txt"));
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_EQ(Names(w.checked), std::vector<std::string>{"b.txt"});
}

TEST(AutoCheck, AFileWhoseCheckTheWindowRefusedIsNeitherCopiedNorDeleted) {
  World w;
  testing::WriteFileBytes(w.autochk / "wait.txt", Signed("wait"));
  w.session.currentFile = "/the/last/checked/file";
  w.Settle();
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.machine.OnAutoCheckMessage(w.session, w.settings, [] { return false; }),
            AutoCheck::MessageResult::Deferred);
  EXPECT_EQ(w.session.currentFile, "/the/last/checked/file");
  EXPECT_TRUE(fs::exists(w.Src("wait.txt")));
  EXPECT_TRUE(Names(w.checked).empty());
  EXPECT_EQ(w.machine.state(), AutoCheck::State::Idle);
  ASSERT_TRUE(w.machine.Tick().postMessage);
  EXPECT_EQ(w.Message(), AutoCheck::MessageResult::Handled);
  EXPECT_FALSE(fs::exists(w.Src("wait.txt")));
}

}  // namespace
}  // namespace qlx
