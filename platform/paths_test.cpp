/*
 * Checks the kind taken from a name's ending, the folder part under the Windows drive rules, and
 * the making of a single folder. The first two are tables of input and wanted result that touch no
 * files; the drive rules run on any system because separator and flag are passed in. The folder
 * test works in its own directory, and its later steps rely on what the earlier ones made.
 */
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

TEST(FileKindOf, ByTheLastFourCharacters) {
  struct Case { std::string path; FileKind want; };
  const Case cases[] = {
      {"a.exe", 1},
      {"x.ZIP", 2},
      {"/dir/Setup.Exe", 1},
      {".exe", 1},
      {"abc", -1},
      {"", -1},
      {"a.exe.txt", 0},
      {"file.zipx", 0},
      {"/tmp/qlver", 0},
      {std::string(256, 'a') + ".zip", 2},  // 260 characters
      {"/" + std::string(295, 'a') + ".zip", 2},  // 300: no Windows limit here
      {std::string(kMaxPath + 100, 'a') + ".EXE", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FileKindOf(c.path), c.want) << c.path;
}

TEST(FolderOfPath, WindowsRulesWithDrives) {
  struct Case { const char* path; const char* want; };
  // The colon counts wherever it stands: in "C:\dir\a:b" the one at index 8 is met first from the
  // end, so the result is cut there and gets a separator.
  const Case cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\"},
      {"C:\\file.txt", "C:\\"},
      {"C:file.txt", "C:\\"},
      {"file.txt", "\\"},
      {"\\file.txt", "\\"},
      {"C:\\dir\\a:b", "C:\\dir\\a:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::FolderOfPath(c.path, '\\', true), c.want) << c.path;
}

TEST(EnsureFolder, ExistsCreatedOrMessage) {
  const fs::path dir = FreshDir("ensure");
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(EnsureFolder(dir.string() + "/", true), 1);
  EXPECT_EQ(EnsureFolder(dir.string() + "/new/", true), 2);
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  EXPECT_EQ(EnsureFolder(dir.string() + "/new/", true), 1);
  // Without showMessage nothing is shown (an unexpected box would fail here).
  EXPECT_EQ(EnsureFolder(dir.string() + "/no/such/", false), 0);
  // A plain file under the folder's name is no folder and also blocks creating one, hence 0.
  qlx::testing::WriteFileBytes(dir / "file", "x");
  EXPECT_EQ(EnsureFolder(dir.string() + "/file/", false), 0);

  // Announced before the call, since an unannounced box fails the test.
  boxes.Expect("ERROR - Cannot Create New Folder.", MbAnswer::Ok);
  EXPECT_EQ(EnsureFolder(dir.string() + "/file/", true), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Folder: " + dir.string() + "/file/\ndoes not exist and cannot be created.\n");
  EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Warning);
  EXPECT_EQ(boxes.Shown()[0].buttons, MbButtons::Ok);
}

}  // namespace
}  // namespace qlx::platform
