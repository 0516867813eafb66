// The unzip component on Windows: members land below the target with "\"
// separators and their times; names that climb out, are absolute (also by a
// drive letter), or that Windows would take as something else (a stream, a
// device, a name losing its final dot or blank) are refused; a link member
// is not made, and a reparse point in the target that leads outside is not
// followed. The archives are written here, stored, with Unix times.
#include "platform/utf16_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"
#include "testing/test_world.h"
#include "testing/stored_zip.h"
#include "verifier/unzip/unzip_library.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::FreshDir;
using testing::ReadFileBytes;
using testing::Utf8;
using testing::WriteFileBytes;

using testing::kMemberTime;
using testing::StoredZip;
using Member = testing::ZipMember;

// One run of the component: what UnzipArchive returned, and every message it sent, joined in
// order. Most expectations read the text, and it is also printed when one of them fails.
struct Extraction {
  UnzipSummary summary;
  std::string text;
};

// The callback appends to run.text through a reference, so it may be called only while this
// function runs. Pieces are joined with nothing between them, so the line ends that the tests look
// for come from the component itself.
Extraction Extract(const fs::path& archive, const fs::path& target, bool alwaysOverwrite = true) {
  Extraction run;
  UnzipOptions o;
  o.archivePath = Utf8(archive);
  o.targetFolder = Utf8(target);
  o.alwaysOverwrite = alwaysOverwrite;
  o.message = [&](const std::string& t) { run.text += t; };
  run.summary = UnzipArchive(o);
  return run;
}

// The archive gets a fresh folder of its own, apart from the target, so that a listing of the
// target never shows the archive itself.
fs::path WriteZip(const std::string& hint, const std::vector<Member>& members) {
  const fs::path zip = FreshDir(hint) / "archive.zip";
  WriteFileBytes(zip, StoredZip(members));
  return zip;
}

// Gives -1 when the times can't be read, so a missing file shows up as a failed comparison and the
// rest of the test still runs.
std::int64_t LastWriteSeconds(const fs::path& p) {
  platform::FileTimes t;
  if (!platform::GetFileTimes(Utf8(p), &t)) return -1;
  return platform::FileTimeToUnixSeconds(t.lastWrite);
}

// Folders are listed as well as files, so a stray empty folder fails a comparison too. The
// iterator promises no order, hence the sort. Names are relative to the folder and keep the native
// "\" separator.
std::vector<std::string> EverythingBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(Utf8(fs::relative(e.path(), folder)));
  std::sort(names.begin(), names.end());
  return names;
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(UnzipOnWindows, FilesAndFoldersLandBelowTheTargetWithTheirTimes) {
  // "docs/sub" has no member of its own: it has to be made on the way to deep.txt. The last name
  // is UTF-8 beyond ASCII, and only deep.txt has a time other than the default.
  const fs::path zip = WriteZip("plain", {{"docs/", ""},
                                          {"docs/readme.txt", "Read me first.\r\n"},
                                          {"docs/sub/deep.txt", "deep inside\n", false, kMemberTime + 60},
                                          {"\xc3\xa9t\xc3\xa9.txt", "summer"}});
  const fs::path target = FreshDir("target");
  const Extraction run = Extract(zip, target);
  EXPECT_TRUE(run.summary.opened) << run.text;
  EXPECT_EQ(EverythingBelow(target), (std::vector<std::string>{"docs", "docs\\readme.txt", "docs\\sub",
                                                                "docs\\sub\\deep.txt", "\xc3\xa9t\xc3\xa9.txt"}))
      << run.text;
  EXPECT_EQ(ReadFileBytes(target / "docs" / "readme.txt"), "Read me first.\r\n");  // bytes as stored
  // u8path is needed because a plain narrow string would be read in the system's code page, not as
  // UTF-8, and would name another file.
  EXPECT_EQ(ReadFileBytes(target / fs::u8path("\xc3\xa9t\xc3\xa9.txt")), "summer");
  EXPECT_EQ(LastWriteSeconds(target / "docs" / "readme.txt"), kMemberTime);
  EXPECT_EQ(LastWriteSeconds(target / "docs" / "sub" / "deep.txt"), kMemberTime + 60);
  EXPECT_EQ(LastWriteSeconds(target / "docs"), kMemberTime);  // set after its files went in
  EXPECT_TRUE(Contains(run.text, " extracting: docs/readme.txt\n")) << run.text;
  // Counts members, not what is on disk: the folder member "docs/" and three files make 4, while
  // the listing above has five entries because "docs\sub" came along unasked.
  EXPECT_TRUE(Contains(run.text, "Done: 4 extracted, 0 skipped, 0 failed.\n")) << run.text;
  // Nothing of the work is left beside the files.
  for (const auto& e : fs::recursive_directory_iterator(target))
    EXPECT_EQ(Utf8(e.path().filename()).find(".qlxunzip-"), std::string::npos) << e.path();
}

TEST(UnzipOnWindows, NamesThatLeaveTheTargetOrMeanSomethingElseAreRefused) {
  // The target sits one level below a folder that the test owns, so a member that climbs out by
  // one ".." would land in base, where the second listing sees it.
  const fs::path base = FreshDir("hostile");
  const fs::path target = base / "target";
  fs::create_directories(target);
  struct Case {
    const char* name;
    // The reason expected in the message, without the ", not written" that follows it there.
    const char* why;
  } const cases[] = {
      {"../evil1.txt", "\"..\" leads outside the target folder"},
      {"a/../../evil2.txt", "\"..\" leads outside the target folder"},
      {"..\\evil3.txt", "\"..\" leads outside the target folder"},
      {"C:/evil4.txt", "absolute path"},
      {"c:evil5.txt", "absolute path"},
      {"\\evil6.txt", "absolute path"},
      {"ab:hidden stream.txt", "not a name this system can use"},
      {"con.txt", "not a name this system can use"},
      {"sub/AUX", "not a name this system can use"},
      {"LPT1/x.txt", "not a name this system can use"},
      {"COM9", "not a name this system can use"},
      {"ends with a dot.", "not a name this system can use"},
      {"ends with a blank ", "not a name this system can use"},
      {"folder./x.txt", "not a name this system can use"},
  };
  // A good member goes first and another last, around the refused ones, which shows that a refusal
  // does not end the run.
  std::vector<Member> members{{"good.txt", "good"}};
  for (const Case& c : cases) members.push_back({c.name, "hostile"});
  members.push_back({"after/ok.txt", "after"});
  const Extraction run = Extract(WriteZip("hostile-zip", members), target);
  // Refused members must not leave their parent folders either: "sub/AUX" and "folder./x.txt"
  // would otherwise show up here as a folder.
  EXPECT_EQ(EverythingBelow(target), (std::vector<std::string>{"after", "after\\ok.txt", "good.txt"})) << run.text;
  EXPECT_EQ(EverythingBelow(base), (std::vector<std::string>{"target", "target\\after", "target\\after\\ok.txt",
                                                              "target\\good.txt"}));
  for (const Case& c : cases) {
    // The ZIP reader may already turn a backslash into "/".
    std::string shown = c.name;
    // Such names are compared only from behind their first backslash, which holds whichever
    // separator is reported: "..\evil3.txt" is looked for as "evil3.txt". The full "skipping" line
    // is then checked just for names without one.
    const bool backslash = shown.find('\\') != std::string::npos;
    if (backslash) shown = shown.substr(shown.find('\\') + 1);
    // For "C:/evil4.txt" this looks for "C:/evil4.txt  (absolute path, not written)" and the line
    // end.
    EXPECT_TRUE(Contains(run.text, shown + "  (" + c.why + ", not written)\n")) << c.name << "\n" << run.text;
    if (!backslash) {
      EXPECT_TRUE(Contains(run.text, std::string("  skipping: ") + c.name + "  (")) << c.name;
    }
  }
  // The 14 cases are all skipped, and the two good members around them are extracted.
  EXPECT_TRUE(Contains(run.text, "Done: 2 extracted, 14 skipped, 0 failed.\n")) << run.text;
}

TEST(UnzipOnWindows, ALinkMemberIsNotMade) {
  const fs::path target = FreshDir("links");
  // The third field makes "latest" a link, and its bytes are the link's target. That target lies
  // inside the folder, so the link is refused for being a link, not for where it leads.
  const Extraction run = Extract(WriteZip("links-zip", {{"readme.txt", "in"}, {"latest", "readme.txt", true}}), target);
  EXPECT_EQ(EverythingBelow(target), std::vector<std::string>{"readme.txt"}) << run.text;
  EXPECT_TRUE(Contains(run.text, "  skipping: latest  (a symbolic link, not made on this system)\n")) << run.text;
  EXPECT_TRUE(Contains(run.text, "Done: 1 extracted, 1 skipped, 0 failed.\n")) << run.text;
}

TEST(UnzipOnWindows, AReparsePointInTheTargetIsNotFollowedOutside) {
  const fs::path base = FreshDir("reparse");
  const fs::path target = base / "target";
  const fs::path outside = base / "outside";
  // A real folder within the target. The "near" link leads here, so writing through that link
  // stays inside and has to work.
  const fs::path inside = target / "real";
  fs::create_directories(target);
  fs::create_directories(outside);
  fs::create_directories(inside);
  // The user's own links in the target: one to a folder outside, one inside.
  if (!CreateSymbolicLinkW((target / "pre").wstring().c_str(), outside.wstring().c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !CreateSymbolicLinkW((target / "near").wstring().c_str(), inside.wstring().c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError() << ")";
  // Wine's CreateSymbolicLinkW reports success and makes nothing.
  for (const char* link : {"pre", "near"}) {
    // Asks about the link itself rather than what it leads to. Without a real link in place the
    // checks below would prove nothing, so the test is skipped instead.
    platform::FileInfo info;
    if (!platform::FileInfoOfLink(Utf8(target / link), &info) || !info.link)
      GTEST_SKIP() << "the system said it made the link " << link << ", but there is none";
  }
  // The second member would also need a new folder "sub" beyond the link, so making folders is
  // tested as well as writing files.
  const Extraction run = Extract(
      WriteZip("reparse-zip", {{"pre/evil.txt", "x"}, {"pre/sub/evil2.txt", "x"}, {"near/ok.txt", "ok"}}), target);
  // An empty folder means that neither evil.txt nor a "sub" folder was made through the link.
  EXPECT_TRUE(fs::is_empty(outside)) << run.text;
  ASSERT_TRUE(fs::exists(inside / "ok.txt")) << run.text;
  EXPECT_EQ(ReadFileBytes(inside / "ok.txt"), "ok");
  for (const char* name : {"pre/evil.txt", "pre/sub/evil2.txt"}) {
    EXPECT_TRUE(Contains(run.text, std::string("  skipping: ") + name +
                                       "  (a symbolic link leads outside the target folder, not written)\n"))
        << name << "\n" << run.text;
  }
  EXPECT_TRUE(Contains(run.text, "Done: 1 extracted, 2 skipped, 0 failed.\n")) << run.text;
}

TEST(UnzipOnWindows, TheOverwriteChoiceKeepsANewerFile) {
  const fs::path zip = WriteZip("overwrite-zip", {{"a.txt", "from the archive"}, {"b.txt", "from the archive"}});
  const fs::path target = FreshDir("overwrite");
  WriteFileBytes(target / "a.txt", "newer");
  WriteFileBytes(target / "b.txt", "older");
  // Ten seconds to either side of the members' own time, so one file on disk is newer than its
  // member and the other older.
  const std::uint64_t newer = platform::UnixSecondsToFileTime(kMemberTime + 10);
  const std::uint64_t older = platform::UnixSecondsToFileTime(kMemberTime - 10);
  // The times are set after the contents are written, since writing would move them to now.
  ASSERT_TRUE(platform::SetFileTimes(Utf8(target / "a.txt"), nullptr, &newer, &newer));
  ASSERT_TRUE(platform::SetFileTimes(Utf8(target / "b.txt"), nullptr, &older, &older));
  // Without alwaysOverwrite the times decide for each file: b.txt is replaced and a.txt is kept.
  Extraction run = Extract(zip, target, /*alwaysOverwrite=*/false);
  EXPECT_EQ(ReadFileBytes(target / "a.txt"), "newer");
  EXPECT_EQ(ReadFileBytes(target / "b.txt"), "from the archive");
  EXPECT_TRUE(Contains(run.text, "  skipping: a.txt  (the existing file is newer)\n")) << run.text;
  // Assigning a new Extraction drops the first run's text, so the "Done" line found below belongs
  // to this run. Now a.txt is replaced although it is newer.
  run = Extract(zip, target, /*alwaysOverwrite=*/true);
  EXPECT_EQ(ReadFileBytes(target / "a.txt"), "from the archive");
  EXPECT_TRUE(Contains(run.text, "Done: 2 extracted, 0 skipped, 0 failed.\n")) << run.text;
}

// As the Unzip dialog calls it: into the current folder, with its patterns.
TEST(UnzipOnWindows, TheLibraryContractExtractsIntoTheCurrentFolder) {
  const fs::path zip = WriteZip("contract-zip", {{"docs/readme.txt", "r"}, {"docs/sub/deep.txt", "d"}, {"top.txt", "t"}});
  const fs::path target = FreshDir("contract");
  // The current folder belongs to the whole process, so it has to be put back or later tests would
  // run inside this target.
  const std::string before = platform::CurrentFolder();
  ASSERT_TRUE(platform::SetCurrentFolder(Utf8(target)));
  // The request holds bare pointers, so this string and the names array must outlive the call.
  const std::string zipPath = Utf8(zip);
  // The list ends with a null pointer that nameCount does not include.
  const char* names[] = {"docs/*", nullptr};
  UnzipRequest request;
  request.nameCount = 1;
  request.zipPath = zipPath.c_str();
  request.names = names;
  // EXPECT rather than ASSERT: a failure here must not return before the old folder is restored.
  EXPECT_EQ(DllProcessZipFiles(&request), kUnzipDone);
  platform::SetCurrentFolder(before);
  EXPECT_EQ(EverythingBelow(target),
            (std::vector<std::string>{"docs", "docs\\readme.txt", "docs\\sub", "docs\\sub\\deep.txt"}));
}

}  // namespace
}  // namespace qlx
