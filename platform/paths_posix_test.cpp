// The folder routines with the POSIX separator and its root "/".
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;
using qlx::testing::ScriptedMessageBoxes;

TEST(FolderOfPath, NativeSeparator) {
  struct Case { const char* path; const char* want; };
  const Case cases[] = {
      {"/dir/file.txt", "/dir/"},
      {"/dir/sub/", "/dir/sub/"},
      {"/file.txt", "/"},
      {"file.txt", "/"},  // a bare name: the root, as "\" on Windows
      {"", "/"},
      {"rel/file", "rel/"},
      {"/a:b/c:d", "/a:b/"},  // ":" means nothing here
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.want) << c.path;
}

TEST(EnsureFolderPath, LevelByLevel) {
  const fs::path dir = FreshDir("ensurepath");
  const std::string base = dir.string();
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(EnsureFolderPath(base + "/a/b", true), 2);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  EXPECT_EQ(EnsureFolderPath(base + "/a/b", true), 1);
  EXPECT_EQ(EnsureFolderPath(base + "/a/b/", true), 1);
  EXPECT_EQ(EnsureFolderPath(base + "/a/c/", true), 2);
  // The root alone counts as existing.
  EXPECT_EQ(EnsureFolderPath("/", true), 1);
  EXPECT_EQ(EnsureFolderPath("", true), 1);

  // A file in the way: 0 at that level, with its message once; nothing below is tried.
  qlx::testing::WriteFileBytes(dir / "f", "x");
  boxes.Expect("ERROR - Cannot Create New Folder.", MbAnswer::Ok);
  EXPECT_EQ(EnsureFolderPath(base + "/f/g/h", true), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].text.find(base + "/f/\n"), std::string::npos) << boxes.Shown()[0].text;
  EXPECT_EQ(EnsureFolderPath(base + "/f/g/h", false), 0);

  // The first level is the one after the first separator: a relative path's
  // first item plays the drive and is not examined.
  const std::string saved = CurrentFolder();
  ASSERT_TRUE(SetCurrentFolder(base));
  EXPECT_EQ(EnsureFolderPath("rel", false), 1);
  EXPECT_FALSE(fs::exists(dir / "rel"));
  EXPECT_EQ(EnsureFolderPath("rel/sub", false), 0);
  ASSERT_TRUE(SetCurrentFolder(saved));

  // A 300-character path is made level by level; only a path longer than
  // the system takes fails, before anything is made.
  std::string longPath = base;
  while (longPath.size() < 300) longPath += "/" + std::string(60, 'x');
  longPath.resize(300);
  EXPECT_EQ(EnsureFolderPath(longPath, false), 2);
  EXPECT_TRUE(fs::is_directory(longPath));
  EXPECT_EQ(EnsureFolderPath(longPath, false), 1);
  const std::string tooLong = base + "/new/" + std::string(kMaxPath, 'y');
  EXPECT_EQ(EnsureFolderPath(tooLong, false), 0);
  EXPECT_FALSE(fs::exists(base + "/new"));
}

}  // namespace
}  // namespace qlx::platform
