/*
 * Checks the text and path rules with tables of cases, then drives the dialog logic through
 * FakeWindow, which supplies the three hooks. The dialog tests call Start first, because it fills
 * the members and registers the dialog for the message callback. Several of them unpack real
 * archives built on the spot, and use the pump hook to look at the dialog, or press Abort, in the
 * middle of an unzip. ScriptedMessageBoxes answers the questions and records which boxes were
 * shown.
 */
#include "verifier/dialogs/unzip_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/test_world.h"
#include "verifier/unzip/unzip_test_archives.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;
using testing::FilesBelow;
using testing::FreshDir;
using testing::ReadFileBytes;
using testing::ScriptedMessageBoxes;
using testing::WriteFileBytes;

// ---- the pure rules

TEST(ConvertUnzipLineEnds, EveryLineEndBecomesCrLf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"\n", "\r\n"},
      {"\r", "\r\n"},
      {"\r\n", "\r\n"},
      // LF CR LF after another character: CR LF, then a lone LF.
      {"a\n\r\n", "a\r\n\n"},
      {"\n\r\n", "\r\n\n"},
      {"a\n\rb", "a\r\n\r\nb"},
      {"a\r\r\n", "a\r\n\r\n"},
      {"a\n\nb", "a\r\n\r\nb"},
  };
  // PrintToString shows CR and LF as escapes, so a failing case can be read in the output.
  for (const Case& c : cases) EXPECT_EQ(ConvertUnzipLineEnds(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(TrimUnzipMessages, DropsTheOldestLinesAboveTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t dropped;  // characters taken from the front
  };
  // Builds a text of the given size from 'x', with a LF at each listed position; every position
  // must be below the size.
  auto with = [](std::size_t size, std::initializer_list<std::size_t> lfs) {
    std::string s(size, 'x');
    for (std::size_t p : lfs) s[p] = '\n';
    return s;
  };
  // The cases sit on both sides of the two limits. With LFs at 9999, 12000 and 20000 the search
  // starts at 10000, finds 12000 and drops 12001 characters. A LF at 32000, the last position,
  // empties the text.
  const Case cases[] = {
      {"at the limit", with(32000, {12000}), 0},
      {"first LF at 10000 or later", with(32001, {9999, 12000, 20000}), 12001},
      {"LF exactly at 10000", with(32001, {10000}), 10001},
      {"no LF at all", with(32001, {}), 10000},
      {"only LFs before 10000", with(32001, {50, 9999}), 10000},
      {"LF is the last character", with(32001, {32000}), 32001},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    TrimUnzipMessages(t);
    EXPECT_EQ(t, c.text.substr(c.dropped)) << c.what;
  }
  // One message far above the box's limit still leaves it within the limit.
  std::string huge(100000, 'y');
  // Without a LF each round takes exactly 10000 characters, so 100000 shrinks in seven rounds to
  // 30000. The lower bound shows that the loop stops as soon as the text fits: the last round
  // starts above 32000 and leaves more than 22000.
  TrimUnzipMessages(huge);
  EXPECT_LE(huge.size(), kTrimAbove);
  EXPECT_GT(huge.size(), kTrimAbove - kTrimFrom);
}

TEST(FolderFromChooserPath, CutsAfterTheLastSeparator) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/home/u/out/All Files", "/home/u/out/"},
      {"/home/u/out/", "/home/u/out/"},
      {"/All Files", "/"},
      {"/", "/"},
      {"name", "n/"},
  };
  // The expected values hold where the platform's separator is '/'. "name" has none, so its first
  // character is kept and the separator added: "n/".
  for (const Case& c : cases) EXPECT_EQ(FolderFromChooserPath(c.in), c.out) << c.in;
}

// ---- the dialog

// Stands in for the window: the edit box and check box the user can change,
// a record of what was written to the controls, and the message pump.
struct FakeWindow {
  UnzipDialogLogic dialog;
  std::string defUnzipDir = "/start/here/";
  std::string tempDir;
  std::string typedFolder;
  // Kept apart from typedFolder because an empty box is also something the user can type.
  bool folderTyped = false;
  int overwriteBox = 1;
  int writes = 0;
  int pumps = 0;
  std::function<void()> onPump;

  FakeWindow() {
    // The separator is added here because Start expects tempDir to end in one, and LogPath joins
    // the name to it directly.
    tempDir = FreshDir("temp").string() + "/";
    dialog.zipPath = "/some/archive.zip";
  }
  void Start() {
    UnzipDialogLogic::Hooks hooks;
    // Until Type is called, the folder set by Start or FolderChosen stays. After that each Read
    // brings back typedFolder, as a real edit box would. The lambdas hold this, which stays valid
    // because the uncopyable dialog member makes FakeWindow uncopyable too.
    hooks.readControls = [this] {
      if (folderTyped) dialog.targetFolder = typedFolder;
      dialog.alwaysOverwrite = overwriteBox;
    };
    hooks.writeControls = [this] { ++writes; };
    hooks.pumpMessages = [this] {
      // Counted before onPump runs, so a callback that tests for pumps == 50 acts during the 50th
      // message.
      ++pumps;
      if (onPump) onPump();
    };
    dialog.Start(&defUnzipDir, tempDir, hooks);
  }
  void Type(const std::string& folder) {
    typedFolder = folder;
    folderTyped = true;
  }
  std::string LogPath() const { return tempDir + kUnzipLogName; }
};

bool EndsWith(const std::string& s, const std::string& end) {
  // The size check comes first because the subtraction would wrap around for a text shorter than
  // the ending.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool OnlyCrLf(const std::string& s) {
  // Both directions are needed: the first test finds a LF without CR before it, the second a CR
  // without LF after it, also at either end of the text.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
  }
  return true;
}

TEST(UnzipDialog, StartIdleExitAndBrowse) {
  ScriptedMessageBoxes boxes;  // no box is expected
  {
    FakeWindow w;
    // Set to 0 beforehand to show that Start itself turns overwriting on.
    w.dialog.alwaysOverwrite = 0;
    w.Start();
    const UnzipDialogLogic& d = w.dialog;
    EXPECT_EQ(d.caption(), "Unzipping - [/some/archive.zip]");
    EXPECT_EQ(d.targetFolder, "/start/here/");
    EXPECT_EQ(d.alwaysOverwrite, 1);
    EXPECT_EQ(d.statusText, "For help, press F1.");
    EXPECT_EQ(d.unzipBusy, 0);
    EXPECT_EQ(d.unzipAborted, 0);
    EXPECT_TRUE(d.unzipEnabled());
    EXPECT_STREQ(d.exitCaption(), "&Exit");
    EXPECT_EQ(CurrentUnzipDialog(), &w.dialog);
    EXPECT_GE(w.writes, 1);

    w.dialog.FolderChosen("/picked/folder/All Files");
    EXPECT_EQ(w.defUnzipDir, "/picked/folder/");
    EXPECT_EQ(d.targetFolder, "/picked/folder/");

    const UnzipRequest r = w.dialog.MakeRequest();
    EXPECT_EQ(r.print, &ShowUnzipMessage);
    EXPECT_NE(r.sound, nullptr);
    EXPECT_NE(r.workArea, nullptr);
    EXPECT_EQ(r.overwriteAll, 1);
    EXPECT_EQ(r.reserved64, 1);
    EXPECT_EQ(r.nameCount, 1);
    EXPECT_STREQ(r.zipPath, "/some/archive.zip");
    ASSERT_NE(r.names, nullptr);
    EXPECT_STREQ(r.names[0], "*");
    EXPECT_EQ(r.names[1], nullptr);

    EXPECT_TRUE(w.dialog.ExitOrAbort());  // idle: closes, asks nothing
  }
  // Leaving the block destroyed the dialog, and its destructor cleared the pointer. A late message
  // is then ignored and still returns 0; the length 3 does not matter, as the callback does not
  // use it.
  EXPECT_EQ(CurrentUnzipDialog(), nullptr);
  EXPECT_EQ(ShowUnzipMessage(nullptr, 3, "late"), 0);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(UnzipDialog, EmptyFolderIsRefused) {
  ScriptedMessageBoxes boxes;
  boxes.Expect(kNoFolderTitle, MbAnswer::Ok);
  FakeWindow w;
  w.Start();
  // Typed after Start, which has filled in "/start/here/"; the Read in Unzip then replaces that
  // with the empty text.
  w.Type("");
  w.dialog.Unzip();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, kNoFolderText);
  EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Warning);
  EXPECT_EQ(w.dialog.messages, "");
  EXPECT_EQ(w.dialog.unzipBusy, 0);
  // The refusal returns before the setting is stored and before a message is appended, so the old
  // folder stays and nothing is pumped.
  EXPECT_EQ(w.defUnzipDir, "/start/here/");
  EXPECT_EQ(w.pumps, 0);
}

fs::path MakeSmallArchive() {
  const fs::path src = testing::MakeSourceTree("src");
  const fs::path zip = FreshDir("zip") / "small.zip";
  testing::RunZip(src, {"-q", "-r", zip.string(), "docs", "data.bin"});
  return zip;
}

TEST(UnzipDialog, UnzipIntoAFolderTypedWithoutFinalSeparator) {
  ScriptedMessageBoxes boxes;
  FakeWindow w;
  w.dialog.zipPath = MakeSmallArchive().string();
  w.Start();
  // Neither "new" nor "deeper" is made by the test, so Unzip has to create a path of two levels.
  const std::string folder = FreshDir("out").string() + "/new/deeper";
  w.Type(folder);
  bool busySeen = true;
  std::vector<bool> logExists;
  w.onPump = [&] {
    const UnzipDialogLogic& d = w.dialog;
    // The flag starts true and one wrong pump turns it false for good. The pump runs at the head
    // of AppendMessage, so each look is taken before that message is added.
    busySeen = busySeen && d.unzipBusy == 1 && !d.unzipEnabled() && std::string(d.exitCaption()) == "Abort";
    logExists.push_back(fs::exists(w.LogPath()));
  };
  w.dialog.Unzip();
  EXPECT_TRUE(busySeen);
  // The log exists while the library reports, and is gone for the final line.
  ASSERT_GT(logExists.size(), 5u);
  // The last entry belongs to the final line, which Unzip appends after deleting the log, so it is
  // left out of the count. The ASSERT above also makes end() - 1 valid.
  EXPECT_EQ(std::count(logExists.begin(), logExists.end() - 1, false), 0);
  EXPECT_FALSE(logExists.back());

  std::vector<std::string> names;
  for (const auto& f : testing::SourceFiles()) names.push_back(f.name);
  // The comparison depends on order, so the expected names are sorted first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FilesBelow(folder), names);
  EXPECT_EQ(ReadFileBytes(fs::path(folder) / "data.bin"), testing::SourceFiles()[2].bytes);
  // Unzip does not restore the earlier current folder, so the process stays in the target.
  EXPECT_TRUE(fs::equivalent(platform::CurrentFolder(), folder));

  const std::string& m = w.dialog.messages;
  EXPECT_EQ(m.find("Start Unzipping ....\r\nArchive:  " + w.dialog.zipPath + "\r\n"), 0u) << m;
  EXPECT_NE(m.find("  inflating: data.bin\r\n"), std::string::npos) << m;
  EXPECT_TRUE(OnlyCrLf(m)) << m;
  EXPECT_TRUE(EndsWith(m, "Done: 5 extracted, 0 skipped, 0 failed.\r\nUnzip finished.")) << m;
  EXPECT_EQ(w.dialog.statusText, "Unzip finished.");
  EXPECT_FALSE(fs::exists(w.LogPath()));
  // A typed folder is stored as it stands, whereas Browse adds a final separator.
  EXPECT_EQ(w.defUnzipDir, folder);
  EXPECT_EQ(w.dialog.unzipBusy, 0);
  EXPECT_TRUE(w.dialog.unzipEnabled());
  EXPECT_STREQ(w.dialog.exitCaption(), "&Exit");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(UnzipDialog, AbortQuestionWhileBusy) {
  const fs::path base = FreshDir("abort");
  const fs::path zip = base / "large.zip";
  testing::RunPython("import zipfile\n"
                     "z = zipfile.ZipFile(r'" + zip.string() + "', 'w', zipfile.ZIP_DEFLATED)\n"
                     "for i in range(300): z.writestr('f%03d.txt' % i, 'member %d\\n' % i * 500)\n"
                     "z.close()\n");
  // Each answer gets its own boxes, window and target folder, so neither the flags nor the file
  // count carry over between rounds.
  for (MbAnswer answer : {MbAnswer::Yes, MbAnswer::No}) {
    SCOPED_TRACE(platform::AnswerName(answer));
    ScriptedMessageBoxes boxes;
    boxes.Expect(kAbortUnzipTitle, answer);
    FakeWindow w;
    w.dialog.zipPath = zip.string();
    w.Start();
    const fs::path target = FreshDir("target");
    w.Type(target.string() + "/");
    bool stayedOpen = false;
    w.onPump = [&] {
      // The user presses Abort (or Esc, or the close box) while the 50th line comes.
      if (w.pumps == 50) stayedOpen = !w.dialog.ExitOrAbort();
    };
    w.dialog.Unzip();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const auto& box = boxes.Shown()[0];
    EXPECT_EQ(box.text, kAbortUnzipText);
    EXPECT_EQ(box.buttons, MbButtons::YesNo);
    EXPECT_EQ(box.icon, MbIcon::Question);
    EXPECT_EQ(box.defaultButton, 2);
    const std::size_t files = FilesBelow(target).size();
    if (answer == MbAnswer::Yes) {
      EXPECT_EQ(w.dialog.unzipAborted, 1);
      // Yes comes with the 50th message, long before all 300 members are out; 60 leaves a little
      // room around that point.
      EXPECT_LT(files, 60u);
      EXPECT_TRUE(EndsWith(w.dialog.messages, "\r\nUnzip aborted!")) << w.dialog.messages;
    } else {
      EXPECT_EQ(w.dialog.unzipAborted, 0);
      EXPECT_EQ(files, 300u);
      EXPECT_TRUE(EndsWith(w.dialog.messages, "\r\nUnzip finished.")) << w.dialog.messages;
    }
    EXPECT_EQ(w.dialog.unzipBusy, 0);
    EXPECT_TRUE(w.dialog.ExitOrAbort());  // idle again: Exit closes
  }
}

TEST(UnzipDialog, LibraryErrorsStillEndInUnzipFinished) {
  ScriptedMessageBoxes boxes;
  const fs::path base = FreshDir("errors");
  const fs::path zip = base / "bad.zip";
  // One member would land beside the target folder and one is harmless. The test expects the first
  // to be skipped and the second still to be written.
  testing::RunPython("import zipfile\n"
                     "z = zipfile.ZipFile(r'" + zip.string() + "', 'w')\n"
                     "z.writestr('../escape.txt', 'x')\n"
                     "z.writestr('kept.txt', 'kept')\n"
                     "z.close()\n");
  FakeWindow w;
  w.dialog.zipPath = zip.string();
  w.Start();
  w.Type((base / "target").string());
  w.dialog.Unzip();
  EXPECT_NE(w.dialog.messages.find("  skipping: ../escape.txt  ("), std::string::npos) << w.dialog.messages;
  // The closing line depends on unzipAborted alone, so a skipped member does not change it.
  EXPECT_TRUE(EndsWith(w.dialog.messages, "\r\nUnzip finished.")) << w.dialog.messages;
  EXPECT_FALSE(fs::exists(base / "escape.txt"));
  EXPECT_EQ(ReadFileBytes(base / "target/kept.txt"), "kept");
}

TEST(UnzipDialog, FolderThatCannotBeMadeSkipsTheLibrary) {
  ScriptedMessageBoxes boxes;
  boxes.Expect("ERROR - Cannot Create New Folder.", MbAnswer::Ok);
  const fs::path base = FreshDir("blocked");
  // A plain file stands where a parent folder is needed, so "sub" cannot be created below it.
  WriteFileBytes(base / "file.txt", "a file, not a folder");
  const std::string folder = (base / "file.txt/sub/").string();
  FakeWindow w;
  w.dialog.zipPath = MakeSmallArchive().string();
  w.Start();
  w.Type(folder);
  w.dialog.Unzip();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const std::string finalLine = "ERROR! Target folder: " + folder + "\r\ndoes not exist and cannot be created.";
  // Nothing stands between the start line and the error, which shows that the component reported
  // nothing.
  EXPECT_EQ(w.dialog.messages, std::string("Start Unzipping ....\r\n") + finalLine);
  EXPECT_EQ(w.dialog.statusText, finalLine);
  EXPECT_EQ(w.defUnzipDir, folder);  // changed as soon as the unzip started
  EXPECT_EQ(w.dialog.unzipBusy, 0);
  EXPECT_FALSE(fs::exists(w.LogPath()));
}

TEST(UnzipDialog, LongOutputKeepsTheNewestLines) {
  FakeWindow w;
  w.Start();
  for (int i = 0; i < 4000; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "line %04d\n", i);
    ShowUnzipMessage(nullptr, 10, line);
    ASSERT_LE(w.dialog.messages.size(), kTrimAbove);
  }
  const std::string& m = w.dialog.messages;
  EXPECT_EQ(m.find("line 0000"), std::string::npos);
  EXPECT_TRUE(EndsWith(m, "line 3998\r\nline 3999\r\n"));
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with a whole line.
  EXPECT_EQ(m.rfind("line ", 0), 0u) << "trimmed at a line boundary";
  // The status text keeps the message as received, with its bare LF; only the messages box gets CR
  // LF.
  EXPECT_EQ(w.dialog.statusText, "line 3999\n");
  EXPECT_EQ(w.pumps, 4000);
}

}  // namespace
}  // namespace qlx
