// The main window's rules without a window: title, the file dialog's
// wildcard, the progress percentage, the cut of a dropped path, the menu's
// path shortening and the recent-file list in the settings profile.
#include "verifier/main_frame_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

#include "platform/paths.h"
#include "platform/registry.h"

namespace qlx {
namespace {

TEST(FrameModel, WindowTitleWithAndWithoutAFile) {
  EXPECT_EQ(WindowTitle(""), "Quillseal(tm) Verifier 1.2");
  EXPECT_EQ(WindowTitle("/home/ann/a b.txt"), "Quillseal(tm) Verifier 1.2 [/home/ann/a b.txt]");
}

TEST(FrameModel, EveryMenuCommandHasItsTextsAndTheToolbarHasNine) {
  std::set<int> ids;
  for (const MenuText& m : MenuTexts()) {
    for (int id : m.items) {
      if (id == 0 || id == kCmdRecentFile1) continue;
      const CommandText* t = FindCommandText(id);
      ASSERT_NE(t, nullptr) << id;
      EXPECT_TRUE(ids.insert(id).second) << id;
      EXPECT_NE(std::string(t->prompt), "");
    }
  }
  EXPECT_EQ(ids.size(), CommandTexts().size());
  // Every command, moved into the toolkit's range and clear of its stock ids.
  ids.insert({kCmdRecentFile1, kCmdRecentFile3, kCmdHelp, kCmdContextHelp});
  for (int id : ids) {
    EXPECT_EQ(CommandOfWindowId(WindowIdOf(id)), id);
    EXPECT_GT(WindowIdOf(id), 0) << id;
    EXPECT_LT(WindowIdOf(id), 0x7FFF) << id;
    EXPECT_TRUE(WindowIdOf(id) < 5000 || WindowIdOf(id) > 5999) << id;
  }
  for (int id : kToolbarCommands) EXPECT_NE(std::string(FindCommandText(id)->tooltip), "") << id;
  EXPECT_STREQ(FindCommandText(kCmdLookUp)->caption, "&Look up Signatrue in ID Server\tCtrl+I");
  EXPECT_STREQ(FindCommandText(kCmdListAll)->caption, "&List All Entries in Tusted List\tCtrl+L");
  EXPECT_STREQ(RecentFilePrompt(0), "Check this file");
  EXPECT_STREQ(RecentFilePrompt(2), "Open this document");
}

TEST(FrameModel, CheckDialogWildcardShowsEveryFileForStarDotStar) {
  EXPECT_EQ(CheckDialogWildcard(),
            "All Files (*.*)|*|ZIP Archives (*.zip)|*.zip|Executables (*.exe)|*.exe|"
            "Text Files (*.txt;*.html;*.htm)|*.txt;*.html;*.htm|Word Documents(*.doc;*.wpd)|*.doc;*.wpd");
}

TEST(FrameModel, ProgressPercentWithoutOverflow) {
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t done, total;
    int percent;
  } cases[] = {{0, 100, 0},          {1, 100, 1},          {99, 100, 99},     {100, 100, 100},
               {150, 100, 100},      {-5, 100, 0},         {5, 0, 0},         {5, -1, 0},
               {big - 1, big, 99},   {big / 2, big, 49},   {big / 100, big, 0}, {(big / 100) * 37 + 1000, big, 37},
               {std::int64_t{5} << 32, std::int64_t{10} << 32, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
  }
}

TEST(FrameModel, ADroppedPathKeepsItsFullLength) {
  EXPECT_EQ(CutDroppedPath("/a/b"), "/a/b");
  const std::string longPath = "/" + std::string(299, 'x');
  EXPECT_EQ(CutDroppedPath(longPath), longPath);
  const std::string tooLong(platform::kMaxPath + 5, 'y');
  EXPECT_EQ(CutDroppedPath(tooLong), tooLong.substr(0, platform::kMaxPath));
}

TEST(FrameModel, MenuPathsShortenedToThirtyCharacters) {
  struct Case {
    std::string path, shown;
  } cases[] = {
      {"/home/ann/report.txt", "/home/ann/report.txt"},
      {"/home/ann/documents/2001/letters/report.txt", "/.../2001/letters/report.txt"},
      {"/home/ann/documents/2001/lettersxx/report.txt", "/.../2001/lettersxx/report.txt"},  // exactly 30
      {"/home/ann/documents/2001/lettersxxx/report.txt", "/.../lettersxxx/report.txt"},
      {"/home/ann/documents/a-very-long-folder-name/report.txt", "/.../report.txt"},
      {"/home/ann/documents/a-file-name-longer-than-thirty.txt", "a-file-name-longer-than-thirty.txt"},
      {"/home/ann/documents/a-file-name-of-thirty-chars.tx", "a-file-name-of-thirty-chars.tx"},
      {"relative/folder/levels/here/and/report.txt", ".../levels/here/and/report.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbbreviatePath(c.path), c.shown) << c.path;
  }
}

TEST(RecentFileList, MostRecentFirstThreeAtMostKeptInTheProfile) {
  const platform::Profile profile("Corvanta\\QLX Verifier", "qlver");
  RecentFileList list(profile);
  list.Load();
  EXPECT_TRUE(list.entries().empty());
  for (const char* p : {"/a", "/b", "/c", "/d"}) list.Add(p);
  EXPECT_EQ(list.entries(), (std::vector<std::string>{"/d", "/c", "/b"}));
  list.Add("/b");  // checked again: moves to the top
  EXPECT_EQ(list.entries(), (std::vector<std::string>{"/b", "/d", "/c"}));
  list.Add("");  // nothing to remember
  EXPECT_EQ(list.entries().size(), 3u);
  list.Save();
  EXPECT_EQ(platform::Registry::GetString(platform::RootKey::HKCU,
                                          "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List", "File1"),
            "/b");

  RecentFileList again(profile);
  again.Load();
  EXPECT_EQ(again.entries(), list.entries());
  again.Remove(0);
  again.Remove(5);  // out of range: nothing
  again.Save();
  RecentFileList third(profile);
  third.Load();
  EXPECT_EQ(third.entries(), (std::vector<std::string>{"/d", "/c"}));
  EXPECT_FALSE(platform::Registry::GetString(platform::RootKey::HKCU,
                                             "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List", "File3"));
}

TEST(RecentFileList, MenuTextNumbersTheEntryAndKeepsAmpersands) {
  RecentFileList list(platform::Profile("Corvanta\\QLX Verifier", "qlver"));
  list.Add("/home/ann/documents/2001/letters/R&D.txt");
  list.Add("/tmp/a&b.sig");
  EXPECT_EQ(list.MenuText(0), "&1 /tmp/a&&b.sig");
  EXPECT_EQ(list.MenuText(1), "&2 /.../2001/letters/R&&D.txt");
  EXPECT_EQ(list.MenuText(2), "");
}

}  // namespace
}  // namespace qlx
