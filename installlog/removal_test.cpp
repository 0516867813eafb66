// The removal engine on real files, folders and registry keys of the test's
// private world.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "installlog/install_log.h"
#include "platform/key_paths.h"
#include "platform/registry.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::Registry;
using platform::RootKey;

// A log file with "Name:" first and the given lines, each ending in CR LF.
fs::path WriteLog(const fs::path& dir, const std::vector<std::string>& lines,
                  const std::string& name = "Quillseal Verifier") {
  std::string text = "Name:" + name + "\r\n";
  for (const auto& l : lines) text += l + "\r\n";
  const fs::path path = dir / "deinst.lst";
  testing::WriteFileBytes(path, text);
  return path;
}

int RemoveFromLog(const fs::path& log, int group) {
  std::FILE* f = std::fopen(log.string().c_str(), "rb");
  EXPECT_NE(f, nullptr) << log;
  if (!f) return -1;
  const int rc = RemoveInstalledItems(f, group);
  std::fclose(f);
  return rc;
}

void Touch(const fs::path& p) { testing::WriteFileBytes(p, "x"); }

void MakeKey(RootKey root, const std::string& path) {
  ASSERT_TRUE(Registry::CreateKey(root, path)) << path << ": " << Registry::LastError();
}

TEST(RemoveInstalledItems, OnlyTheNameLineRemovesNothing) {
  const fs::path dir = testing::FreshDir("nameonly");
  const fs::path keep = dir / "keep";
  Touch(keep);
  MakeKey(RootKey::HKCU, "Software\\Keep");
  // The "Name:" line is not a removal entry, even when it reads like a path.
  const fs::path log = WriteLog(dir, {}, keep.string());
  for (int group : {0, 1}) EXPECT_EQ(RemoveFromLog(log, group), 0);
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_TRUE(fs::exists(log));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\Keep"));
}

TEST(RemoveInstalledItems, FilesGoBeforeTheirFolderEvenWhenListedAfterIt) {
  const fs::path dir = testing::FreshDir("order");
  const fs::path inner = dir / "inst dir" / "sub";
  const fs::path outer = dir / "inst dir";
  fs::create_directories(inner);
  Touch(inner / "a");
  Touch(outer / "b.txt");
  // Innermost folder first; each "Dire:" ends in the separator as the setup
  // writes it; the files come after the folders.
  const fs::path log = WriteLog(dir, {
      "Dire:" + inner.string() + "/",
      "Dire:" + outer.string() + "/",
      "File:" + (inner / "a").string(),
      "File:" + (outer / "b.txt").string(),
  });
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_FALSE(fs::exists(outer));
}

TEST(RemoveInstalledItems, PassesOverWhatCannotBeRemoved) {
  const fs::path dir = testing::FreshDir("passover");
  const fs::path full = dir / "full";
  fs::create_directories(full / "user made");
  Touch(full / "user made" / "signed.txt");
  const fs::path listedFile = dir / "listed";
  Touch(listedFile);
  MakeKey(RootKey::HKLM, "Software\\Parent\\Child");
  MakeKey(RootKey::HKCU, "Software\\Gone");
  const fs::path log = WriteLog(dir, {
      "File:" + (dir / "missing").string(),
      "File:" + full.string(),               // a folder is not a file
      "Dire:" + full.string() + "/",         // not empty
      "Dire:" + (dir / "nowhere").string() + "/",
      "HKLM:Software\\Parent",               // still has a subkey
      "HKLM:Software\\No\\Such",
      "HKCU:",                               // bare tag
      "File:" + listedFile.string(),
      "HKCU:Software\\Gone",
  });
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_TRUE(fs::exists(full / "user made" / "signed.txt"));
  EXPECT_FALSE(fs::exists(listedFile));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKLM, "Software\\Parent\\Child"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\Gone"));
}

// One log with an entry of every tag; each group removes exactly its own.
TEST(RemoveInstalledItems, GroupsSelectTheirOwnTags) {
  struct Item {
    std::string tag;
    int group;
    RootKey root;  // for key tags
  };
  const std::vector<Item> keyItems = {
      {"HKCR:", 0, RootKey::HKCR}, {"HKCU:", 0, RootKey::HKCU}, {"HKLM:", 0, RootKey::HKLM},
      {"HKUS:", 0, RootKey::HKU},  {"HKCC:", 0, RootKey::HKCC}, {"HKDD:", 0, RootKey::HKDD},
      {"UKCR:", 1, RootKey::HKCR}, {"UKCU:", 1, RootKey::HKCU}, {"UKLM:", 1, RootKey::HKLM},
      {"UKUS:", 1, RootKey::HKU},  {"UKCC:", 1, RootKey::HKCC}, {"UKDD:", 1, RootKey::HKDD},
  };
  auto keyPath = [](const Item& i) { return "Groups\\" + i.tag.substr(0, 4); };

  for (int group : {2, -1, 0, 1}) {
    SCOPED_TRACE("group " + std::to_string(group));
    const fs::path dir = testing::FreshDir("groups");
    const fs::path generalFile = dir / "general.dat", userFile = dir / "user.dat";
    const fs::path generalDir = dir / "gdir", userDir = dir / "udir";
    Touch(generalFile);
    Touch(userFile);
    fs::create_directories(generalDir);
    fs::create_directories(userDir);
    std::vector<std::string> lines = {
        "File:" + generalFile.string(), "UFil:" + userFile.string(),
        "Dire:" + generalDir.string() + "/", "UDir:" + userDir.string() + "/",
    };
    for (const auto& i : keyItems) {
      MakeKey(i.root, keyPath(i));
      lines.push_back(i.tag + keyPath(i));
    }
    const fs::path log = WriteLog(dir, lines);

    EXPECT_EQ(RemoveFromLog(log, group), 0);
    EXPECT_EQ(fs::exists(generalFile), group != 0);
    EXPECT_EQ(fs::exists(generalDir), group != 0);
    EXPECT_EQ(fs::exists(userFile), group != 1);
    EXPECT_EQ(fs::exists(userDir), group != 1);
    for (const auto& i : keyItems) {
      EXPECT_EQ(Registry::KeyExists(i.root, keyPath(i)), group != i.group) << i.tag;
    }
    // Leave the world clean for the next round: the other group, on the same
    // open log, as the uninstaller does after its second question.
    std::FILE* f = std::fopen(log.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(RemoveInstalledItems(f, 0), 0);
    EXPECT_EQ(RemoveInstalledItems(f, 1), 0);
    std::fclose(f);
    for (const auto& i : keyItems) EXPECT_FALSE(Registry::KeyExists(i.root, keyPath(i)));
    EXPECT_FALSE(fs::exists(generalFile) || fs::exists(userFile));
  }
}

TEST(RemoveInstalledItems, TagsInOtherCaseAreIgnored) {
  const fs::path dir = testing::FreshDir("case");
  const fs::path f1 = dir / "f1", f2 = dir / "f2", d = dir / "d";
  Touch(f1);
  Touch(f2);
  fs::create_directories(d);
  MakeKey(RootKey::HKCU, "Software\\CaseKey");
  MakeKey(RootKey::HKCU, "Software\\CaseUser");
  const fs::path log = WriteLog(dir, {
      "file:" + f1.string(), "FILE:" + f2.string(), "dire:" + d.string() + "/",
      "hkcu:Software\\CaseKey", "HkCu:Software\\CaseKey", "ukcu:Software\\CaseUser",
      "Ufil:" + f1.string(),
  });
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_EQ(RemoveFromLog(log, 1), 0);
  EXPECT_TRUE(fs::exists(f1) && fs::exists(f2) && fs::exists(d));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\CaseKey"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\CaseUser"));
}

TEST(RemoveInstalledItems, ShellVerbLinesRemoveBothKeysInOrder) {
  ASSERT_EQ(platform::RegisterShellVerb("checksig", "&Verify Signature", "/opt/q/qlver \"%1\""), 0);
  MakeKey(RootKey::HKCR, "*\\shell\\other");
  const fs::path dir = testing::FreshDir("verb");
  // As the setup writes them: the command subkey first, then the verb's key.
  const fs::path log = WriteLog(dir, {"HKCR:*\\shell\\checksig\\command", "HKCR:*\\shell\\checksig"});
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\other"));

  // Listed the other way round, the verb's key is refused while it has its
  // subkey: only the command goes.
  ASSERT_EQ(platform::RegisterShellVerb("checksig", "&Verify Signature", "/opt/q/qlver \"%1\""), 0);
  const fs::path reversed = WriteLog(testing::FreshDir("verb-rev"),
                                     {"HKCR:*\\shell\\checksig", "HKCR:*\\shell\\checksig\\command"});
  EXPECT_EQ(RemoveFromLog(reversed, 0), 0);
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig\\command"));
}

TEST(RemoveInstalledItems, KeyPathsWithFinalBackslashAndOneComponent) {
  MakeKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\QLVER");
  MakeKey(RootKey::HKCU, "Solo");
  MakeKey(RootKey::HKCU, "Sibling");
  const fs::path log = WriteLog(testing::FreshDir("final"), {
      // Names compare ignoring case, as the verifier writes "qlver".
      "UKCU:Software\\Corvanta\\QLX Verifier\\qlver\\",
      "UKCU:Software\\Corvanta\\QLX Verifier\\",
      "UKCU:Solo",
  });
  EXPECT_EQ(RemoveFromLog(log, 1), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Solo"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Sibling"));
}

// The engine's key deletion is the platform's DeleteKeyPath; these are the
// results the engine passes over.
TEST(DeleteKeyPath, ResultsOfTheEngineCases) {
  MakeKey(RootKey::HKLM, "Software\\Vendor\\Product");
  EXPECT_EQ(platform::DeleteKeyPath(RootKey::HKLM, ""), -99);
  EXPECT_EQ(platform::DeleteKeyPath(RootKey::HKLM, "Software\\Missing\\Product"), -101);
  EXPECT_EQ(platform::DeleteKeyPath(RootKey::HKLM, "Software\\Vendor"), -102);
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKLM, "Software\\Vendor\\Product"));
  EXPECT_EQ(platform::DeleteKeyPath(RootKey::HKLM, "Software\\Vendor\\Product\\"), 0);
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, "Software\\Vendor\\Product"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKLM, "Software\\Vendor"));
}

// A line longer than the reader's buffer comes in pieces; a cut-off path must
// not be taken for a whole one (here it names another existing file), nor may
// a later piece that happens to begin with a tag be acted on.
TEST(RemoveInstalledItems, PiecesOfAnOverlongLineAreNotActedOn) {
  const fs::path dir = testing::FreshDir("long");
  const fs::path other = dir / "other";
  Touch(other);
  const fs::path listed = dir / "listed";
  Touch(listed);
  // A file whose path is exactly the first piece's argument (1998 - 5).
  std::string base = dir.string() + "/";
  const std::size_t want = 1998 - 5;
  fs::path deep = dir;
  while (base.size() + 200 < want) {
    deep /= std::string(150, 'd');
    base = deep.string() + "/";
  }
  fs::create_directories(deep);
  const fs::path victim = deep / std::string(want - base.size(), 'v');
  ASSERT_EQ(victim.string().size(), want);
  Touch(victim);
  const std::string line = "File:" + victim.string() + "File:" + other.string();
  ASSERT_GT(line.size(), 1998u);
  ASSERT_LT(line.size(), 2 * 1998u);

  const fs::path log = WriteLog(dir, {line, "File:" + listed.string()});
  std::FILE* f = std::fopen(log.string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> pieces;
  char buf[InstallLog::kLineBufferSize];
  while (ReadLogLine(buf, InstallLog::kLineReadSize, f)) pieces.push_back(buf);
  ASSERT_EQ(pieces.size(), 4u);  // "Name:", the two pieces, the next line
  EXPECT_EQ(pieces[1], "File:" + victim.string());
  EXPECT_EQ(pieces[2], "File:" + other.string());
  EXPECT_EQ(RemoveInstalledItems(f, 0), 0);
  std::fclose(f);

  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(listed));  // the reader is back in step after it
}

// Lines that are not what they read as: a NUL byte cuts the C string short
// ("victim\0.bak" would name "victim"), and a lone CR in a line over 1998
// characters would end the first piece early and let the rest of the line be
// read as a fresh entry. None of them is acted on; the lines after them are.
TEST(RemoveInstalledItems, LinesCutByNulOrLoneCrAreNotActedOn) {
  const fs::path dir = testing::FreshDir("cutlines");
  const fs::path victim = dir / "victim", tail = dir / "tail", listed = dir / "listed",
                 crFirst = dir / "crfirst";
  for (const fs::path& p : {victim, tail, listed, crFirst}) Touch(p);
  const std::string padding(1600, 'p');
  const std::vector<std::string> lines = {
      "File:" + victim.string() + std::string(1, '\0') + ".bak",
      "File:" + crFirst.string() + "\r" + padding + "File:" + tail.string(),
      "File:" + dir.string() + "/" + padding + "\r" + std::string(400, 'q') + "File:" + tail.string(),
      "Dire:" + dir.string() + "/\rx",
      "File:" + listed.string(),
  };
  ASSERT_GT(lines[2].size(), 1998u);
  const fs::path log = WriteLog(dir, lines);
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(crFirst));
  EXPECT_TRUE(fs::exists(tail));
  EXPECT_TRUE(fs::exists(dir));
  EXPECT_FALSE(fs::exists(listed));  // a whole line after them still counts
  // A CR LF line end (and a CR before it) leaves the line whole.
  Touch(listed);
  testing::WriteFileBytes(log, "Name:Q\r\nFile:" + listed.string() + "\r\r\n");
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_FALSE(fs::exists(listed));
}

// A user's file that the installation replaced comes back once the installed
// file is deleted; one the user made again meanwhile is not overwritten.
TEST(RemoveInstalledItems, KeptUserFilesArePutBack) {
  const fs::path dir = testing::FreshDir("kept");
  const fs::path readme = dir / "ReadMe.txt", other = dir / "Other.txt";
  testing::WriteFileBytes(readme, "installed");
  fs::create_directories(dir / ".qlx-kept");
  testing::WriteFileBytes(dir / ".qlx-kept" / "ReadMe.txt", "the user's");
  testing::WriteFileBytes(dir / ".qlx-kept" / "Other.txt", "kept");
  testing::WriteFileBytes(other, "made again");
  EXPECT_EQ(KeptCopyPath(readme.string()), (dir / ".qlx-kept" / "ReadMe.txt").string());
  const fs::path log = WriteLog(dir, {"File:" + readme.string(), "Kept:" + readme.string(),
                                      "Kept:" + other.string()});
  EXPECT_EQ(RemoveFromLog(log, 1), 0);  // not a user-settings entry
  EXPECT_EQ(testing::ReadFileBytes(readme), "installed");
  EXPECT_EQ(RemoveFromLog(log, 0), 0);
  EXPECT_EQ(testing::ReadFileBytes(readme), "the user's");
  EXPECT_EQ(testing::ReadFileBytes(other), "made again");
  EXPECT_EQ(testing::ReadFileBytes(dir / ".qlx-kept" / "Other.txt"), "kept");
}

// The setup's rollback: the log is still open for writing and reading, and
// what was written so far (not yet flushed) is read back and removed.
TEST(RemoveInstalledItems, ReadsBackALogStillOpenForWriting) {
  const fs::path dir = testing::FreshDir("rollback");
  const fs::path a = dir / "a", b = dir / "b";
  Touch(a);
  Touch(b);
  std::FILE* f = std::fopen((dir / "deinst.lst").string().c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WriteLogLine(f, InstallLog::kName, "Quillseal Verifier"), 0);
  EXPECT_EQ(WriteLogLine(f, InstallLog::kFile, a.string()), 0);
  EXPECT_EQ(WriteLogLine(f, InstallLog::kFile, b.string()), 0);
  EXPECT_EQ(RemoveInstalledItems(f, 0), 0);
  std::fclose(f);
  EXPECT_FALSE(fs::exists(a) || fs::exists(b));
}

TEST(RemoveInstalledItems, ReadErrorsAndFailedRewindsGiveOne) {
  EXPECT_EQ(RemoveInstalledItems(nullptr, 0), 1);

  // Reading a folder fails (EISDIR) once the first line is asked for.
  const fs::path dir = testing::FreshDir("readerror");
  std::FILE* folder = std::fopen(dir.string().c_str(), "rb");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(RemoveInstalledItems(folder, 0), 1);
  std::fclose(folder);

  // A pipe cannot be rewound; nothing listed in it is removed.
  const fs::path keep = dir / "keep";
  Touch(keep);
  int fds[2];
  ASSERT_TRUE(testing::MakePipe(fds));
  const std::string text = "Name:X\r\nFile:" + keep.string() + "\r\n";
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  std::FILE* pipeIn = fdopen(fds[0], "r");
  ASSERT_NE(pipeIn, nullptr);
  EXPECT_EQ(RemoveInstalledItems(pipeIn, 0), 1);
  std::fclose(pipeIn);
  EXPECT_TRUE(fs::exists(keep));
}

}  // namespace
}  // namespace qlx
