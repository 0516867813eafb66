// The main window's rules without a window: title, the file dialog's
// wildcard, the progress percentage, the cut of a dropped path, the menu's
// path shortening and the recent-file list in the settings profile.
#include "verifier/main_frame_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"

namespace qlx {
namespace {

// An empty path leaves the brackets out altogether; any other path stands inside them as it is,
// blanks included and without quotes.
TEST(FrameModel, WindowTitleWithAndWithoutAFile) {
  EXPECT_EQ(WindowTitle(""), "Quillseal(tm) Verifier 1.2");
  EXPECT_EQ(WindowTitle("/home/ann/a b.txt"), "Quillseal(tm) Verifier 1.2 [/home/ann/a b.txt]");
}

// The lists are compared element by element, so the order and the zeros between the groups count
// as much as the commands. The File menu lists only the first recent-file command, although the
// second and third are commands too, as the states test below shows.
TEST(FrameModel, TheMenusInTheirOrder) {
  EXPECT_EQ(MenuItemsOf(MenuPlace::File),
            (std::vector<int>{kCmdCheckSignature, kCmdRecover, kCmdOpenOrRun, kCmdUnzip, 0, kCmdLookUp, 0,
                              kCmdRecentFile1, 0, kCmdAbort, kCmdExit}));
  EXPECT_EQ(MenuItemsOf(MenuPlace::View),
            (std::vector<int>{kCmdViewCertificates, kCmdViewToolbar, kCmdViewStatusBar, kCmdShellVerb}));
  EXPECT_EQ(MenuItemsOf(MenuPlace::TrustedList), (std::vector<int>{kCmdAdd, kCmdDelete, kCmdListAll}));
  EXPECT_EQ(MenuItemsOf(MenuPlace::Help), (std::vector<int>{kCmdHelpTopics, 0, kCmdAbout}));
  EXPECT_STREQ(MenuCaption(MenuPlace::File), "&File");
  EXPECT_STREQ(MenuCaption(MenuPlace::TrustedList), "&Trusted-List");
  EXPECT_STREQ(MenuCaption(MenuPlace::Help), "&Help");
}

TEST(FrameModel, EveryMenuCommandHasItsTextsAndTheToolbarHasNine) {
  std::set<int> ids;
  for (const Command& c : kCommands) {
    // insert() reports false for a number already in the set, so two rows of the table that share
    // a command number fail here.
    EXPECT_TRUE(ids.insert(c.command).second) << c.command;
    // Every command, moved into the toolkit's range and clear of its stock ids.
    EXPECT_EQ(CommandOfWindowId(WindowIdOf(c.command)), c.command);
    EXPECT_GT(WindowIdOf(c.command), 0) << c.command;
    EXPECT_LT(WindowIdOf(c.command), 0x7FFF) << c.command;
    // Both ends of the stock range are excluded: 4999 and 6000 would pass, 5000 and 5999 would
    // not.
    EXPECT_TRUE(WindowIdOf(c.command) < 5000 || WindowIdOf(c.command) > 5999) << c.command;
    // Compares addresses, not contents: FindCommand must hand out the table's own row and not a
    // copy of it.
    EXPECT_EQ(FindCommand(c.command), &c);
    if (c.menu != MenuPlace::None) {
      EXPECT_NE(std::string(c.caption), "") << c.command;
      EXPECT_NE(std::string(c.prompt), "") << c.command;
    }
    if (c.tool != kNoTool) {
      EXPECT_NE(std::string(c.tooltip), "") << c.command;
    }
  }
  EXPECT_EQ(kToolbarCommands, (std::array<int, 9>{kCmdCheckSignature, kCmdRecover, kCmdOpenOrRun, kCmdUnzip,
                                                 kCmdViewCertificates, kCmdLookUp, kCmdAdd, kCmdDelete,
                                                 kCmdListAll}));
  // An unknown number gives null, so a result may be dereferenced unchecked, as below, only for
  // commands known to be in the table.
  EXPECT_EQ(FindCommand(12345), nullptr);
  EXPECT_STREQ(FindCommand(kCmdLookUp)->caption, "&Look up Signatrue in ID Server\tCtrl+I");
  EXPECT_STREQ(FindCommand(kCmdListAll)->caption, "&List All Entries in Tusted List\tCtrl+L");
  EXPECT_STREQ(FindCommand(kCmdAbort)->tooltip, "Abort a length operation.");
  // The index counts from 0, and the first entry has a prompt of its own because choosing it
  // checks the file again instead of opening another document.
  EXPECT_STREQ(RecentFilePrompt(0), "Check this file");
  EXPECT_STREQ(RecentFilePrompt(2), "Open this document");
}

// The greying and the check marks that the frame's update handler applies.
TEST(FrameModel, CommandStatesByTheirRules) {
  // One flag, two recent entries and two check marks are set and the rest keeps its defaults. So
  // Recover is enabled while Unzip is grey, and with two entries the third recent-file command is
  // grey.
  CommandContext context;
  context.flags.canRecover = true;
  context.recentEntries = 2;
  context.statusBarShown = true;
  context.verifierShortcutOn = true;
  struct Case {
    int command;
    bool enabled, checked;
  } cases[] = {
      {kCmdRecover, true, false},       {kCmdUnzip, false, false},        {kCmdCheckSignature, false, false},
      {kCmdExit, true, false},          {kCmdAbout, true, false},         {kCmdRecentFile1, true, false},
      {kCmdRecentFile2, true, false},   {kCmdRecentFile3, false, false},  {kCmdViewToolbar, true, false},
      {kCmdViewStatusBar, true, true},  {kCmdShellVerb, true, true},
  };
  for (const Case& c : cases) {
    const CommandState state = StateOfCommand(*FindCommand(c.command), context);
    EXPECT_EQ(state.enabled, c.enabled) << c.command;
    EXPECT_EQ(state.checked, c.checked) << c.command;
  }
  // Each flag enables its own command only.
  for (const Command& c : kCommands) {
    if (c.enable != EnableRule::Flag) continue;
    // A fresh context for each row leaves exactly one flag on. The comparison of addresses below
    // then fails both when a row ignores its flag and when two rows share one.
    CommandContext one;
    one.flags.*(c.flag) = true;
    for (const Command& other : kCommands) {
      if (other.enable != EnableRule::Flag) continue;
      EXPECT_EQ(StateOfCommand(other, one).enabled, &other == &c) << c.command << " " << other.command;
    }
  }
  // An empty recent-file list greys its placeholder.
  EXPECT_FALSE(StateOfCommand(*FindCommand(kCmdRecentFile1), CommandContext{}).enabled);
}

// Labels and patterns alternate between the bars. The first label reads *.* but its pattern is a
// plain *, which also matches names without a dot.
TEST(FrameModel, CheckDialogWildcardShowsEveryFileForStarDotStar) {
  EXPECT_EQ(CheckDialogWildcard(),
            "All Files (*.*)|*|ZIP Archives (*.zip)|*.zip|Executables (*.exe)|*.exe|"
            "Text Files (*.txt;*.html;*.htm)|*.txt;*.html;*.htm|Word Documents(*.doc;*.wpd)|*.doc;*.wpd");
}

TEST(FrameModel, ProgressPercentWithoutOverflow) {
  // Near this limit a plain done * 100 would overflow. With q = big / 100, big is 100q + 7, so q
  // alone is just under 1 percent and gives 0. In the same way 37q would still be 36 percent, and
  // the added 1000 carries it over to 37. Results are cut and never rounded up, and a total of
  // zero or less gives 0.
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
  // This path has 300 characters and must come back whole, so the test also requires kMaxPath to
  // be at least 300.
  const std::string longPath = "/" + std::string(299, 'x');
  EXPECT_EQ(CutDroppedPath(longPath), longPath);
  // Five characters over the limit: the cut takes them from the end and keeps the first kMaxPath.
  const std::string tooLong(platform::kMaxPath + 5, 'y');
  EXPECT_EQ(CutDroppedPath(tooLong), tooLong.substr(0, platform::kMaxPath));
}

// Whole folders are dropped from the front until the text fits, with "..." in their place.
// "/.../2001/lettersxx/report.txt" has 4 + 5 + 10 + 11 = 30 characters and stays, while one more x
// makes 31 and costs the 2001 folder as well. A file name that leaves no room for the dots stands
// alone, even when it is longer than 30 itself. A relative path gets its dots without a leading
// slash.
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
  // The first Load below must find nothing under these names, so a list left in the profile by an
  // earlier run makes the test fail.
  const platform::Profile profile("Corvanta\\QLX Verifier", "qlver");
  RecentFileList list(profile);
  list.Load();
  EXPECT_TRUE(list.entries().empty());
  // Each Add puts its path on top; the fourth pushes out the oldest, "/a".
  for (const char* p : {"/a", "/b", "/c", "/d"}) list.Add(p);
  EXPECT_EQ(list.entries(), (std::vector<std::string>{"/d", "/c", "/b"}));
  list.Add("/b");  // checked again: moves to the top
  EXPECT_EQ(list.entries(), (std::vector<std::string>{"/b", "/d", "/c"}));
  list.Add("");  // nothing to remember
  EXPECT_EQ(list.entries().size(), 3u);
  list.Save();
  // Reads the stored value directly, past the list class, to pin the key path and the numbering:
  // File1 is the top entry.
  EXPECT_EQ(platform::Registry::GetString(platform::RootKey::HKCU,
                                          "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List", "File1"),
            "/b");

  // A second list on the same profile shows that the order survives storage and not only memory.
  RecentFileList again(profile);
  again.Load();
  EXPECT_EQ(again.entries(), list.entries());
  // Remove counts from 0, so this takes out "/b", the top entry.
  again.Remove(0);
  again.Remove(5);  // out of range: nothing
  again.Save();
  RecentFileList third(profile);
  third.Load();
  EXPECT_EQ(third.entries(), (std::vector<std::string>{"/d", "/c"}));
  // Saving two entries over three must also delete the third value, or the next Load would bring
  // the removed entry back.
  EXPECT_FALSE(platform::Registry::GetString(platform::RootKey::HKCU,
                                             "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List", "File3"));
}

TEST(RecentFileList, MenuTextNumbersTheEntryAndKeepsAmpersands) {
  RecentFileList list(platform::Profile("Corvanta\\QLX Verifier", "qlver"));
  // Added first, so it ends up second in the menu.
  list.Add("/home/ann/documents/2001/letters/R&D.txt");
  list.Add("/tmp/a&b.sig");
  // The single & makes the number the access key; the one in the path is doubled so that the menu
  // shows it as a character.
  EXPECT_EQ(list.MenuText(0), "&1 /tmp/a&&b.sig");
  EXPECT_EQ(list.MenuText(1), "&2 /.../2001/letters/R&&D.txt");
  // An index past the last entry gives an empty text.
  EXPECT_EQ(list.MenuText(2), "");
}

}  // namespace
}  // namespace qlx
