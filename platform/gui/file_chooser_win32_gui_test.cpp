// The file choosers as Windows shows them: the system's own dialog, read
// and answered through its controls from another thread while it is on the
// screen. An open dialog starts in the folder asked for; Recover's save
// dialog offers its name and has the extra check box and Help button, which
// calls the request's help; the box's state comes back as it was left; a
// cancel answers nothing; the folder chooser is the system's too.
#include "platform/gui/wx_win32_prologue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/gui/file_chooser.h"
#include "platform/gui/testing/file_dialog_driver.h"
#include "platform/gui/testing/toolkit_test.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FileDialogReply;
using qlx::testing::ShownFileDialog;

class SystemFileDialog : public qlx::testing::ToolkitTest {};

// The same file, however the two paths spell it.
bool SameFile(const std::string& a, const fs::path& b) {
  std::error_code e;
  return fs::equivalent(qlx::testing::PathOfUtf8(a), b, e);
}

TEST_F(SystemFileDialog, OpenStartsInTheFolderAskedForAndAnswersTheFileChosen) {
  const fs::path folder = fs::weakly_canonical(qlx::testing::FreshDir("open from"));
  qlx::testing::WriteFileBytes(folder / "letter.txt.sig", "signed");
  FileChooserRequest request;
  request.title = "Open the File You Want to Check...";
  request.folder = qlx::testing::Utf8(folder) + "\\";
  request.wildcard = "Signed files (*.sig)|*.sig|All files (*.*)|*.*";
  request.mustExist = true;
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    ShownFileDialog shown;
    const auto answer = qlx::testing::ChooseAndAnswer(
        request,
        [&](const ShownFileDialog&) {
          FileDialogReply reply;
          reply.confirm = confirm;
          reply.name = "letter.txt.sig";  // a bare name: found in the folder the dialog opened in
          return reply;
        },
        &shown, confirm ? "file-dialog-open" : "");
    ASSERT_TRUE(shown.found) << "no dialog for " << request.title;
    EXPECT_TRUE(shown.system);
    EXPECT_EQ(shown.title, request.title);
    EXPECT_EQ(shown.name, "");
    EXPECT_FALSE(shown.hasHelp);
    if (!confirm) {
      EXPECT_FALSE(answer.has_value());
      continue;
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(SameFile(answer->path, folder / "letter.txt.sig")) << answer->path;
    EXPECT_TRUE(fs::path(qlx::testing::PathOfUtf8(answer->path)).is_absolute()) << answer->path;
  }
}

TEST_F(SystemFileDialog, SaveHasTheCheckBoxAndHelpAndAnswersTheBoxAsLeft) {
  const fs::path folder = fs::weakly_canonical(qlx::testing::FreshDir("save into"));
  struct Case {
    bool initially;
    bool click;
    bool confirm;
    bool help = false;  // Help pressed first
  };
  const Case cases[] = {
      {false, false, true}, {false, true, true},         {true, false, true},
      {true, true, true},   {false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "initially " << c.initially << " click " << c.click << " confirm " << c.confirm
                                      << " help " << c.help);
    FileChooserRequest request;
    request.kind = ChooserKind::Save;
    request.title = "Save the Recovered File As...";
    request.folder = qlx::testing::Utf8(folder) + "\\";
    request.name = "letter.txt";
    request.wildcard = "(*.txt)|*.txt";
    request.overwritePrompt = true;
    request.checkBoxText = "Automatically Open or Run the File Recovered";
    request.checked = c.initially;
    int helpAsked = 0;
    request.help = [&] { ++helpAsked; };
    ShownFileDialog shown;
    const auto answer = qlx::testing::ChooseAndAnswer(
        request,
        [&](const ShownFileDialog& s) {
          FileDialogReply reply;
          reply.confirm = c.confirm;
          reply.name = "recovered letter.txt";
          if (c.click) reply.check = !s.checked;
          reply.pressHelp = c.help;
          return reply;
        },
        &shown, c.initially && c.confirm && !c.click ? "file-dialog-save-checked" : "");
    ASSERT_TRUE(shown.found) << "no dialog for " << request.title;
    EXPECT_TRUE(shown.system);
    EXPECT_EQ(shown.title, request.title);
    EXPECT_EQ(shown.name, "letter.txt");
    EXPECT_TRUE(shown.hasCheckBox);
    EXPECT_EQ(shown.checked, c.initially);
    EXPECT_TRUE(shown.hasHelp);
    EXPECT_EQ(helpAsked, c.help ? 1 : 0);
    if (!c.confirm) {
      EXPECT_FALSE(answer.has_value());
      continue;
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->checked, c.initially != c.click);
    EXPECT_EQ(qlx::testing::PathOfUtf8(answer->path), folder / "recovered letter.txt") << answer->path;
    EXPECT_FALSE(fs::exists(folder / "recovered letter.txt"));  // the dialog only chooses
  }
}

TEST_F(SystemFileDialog, AFolderChooserIsTheSystemsAndAnswersTheFolderChosen) {
  const fs::path parent = fs::weakly_canonical(qlx::testing::FreshDir("unzip into"));
  fs::create_directories(parent / "sub folder");
  FileChooserRequest request;
  request.kind = ChooserKind::Folder;
  request.title = "Change Default Folder for Files to be Compressed";
  request.folder = qlx::testing::Utf8(parent) + "\\";
  ShownFileDialog shown;
  const auto answer = qlx::testing::ChooseAndAnswer(
      request,
      [](const ShownFileDialog&) {
        FileDialogReply reply;
        reply.name = "sub folder";
        return reply;
      },
      &shown, "folder-dialog");
  ASSERT_TRUE(shown.found) << "no dialog for " << request.title;
  EXPECT_TRUE(shown.system);
  // Wine's folder dialog keeps a title of its own.
  if (!(qlx::testing::UnderWine() && shown.title == "Select Folder")) {
    EXPECT_EQ(shown.title, request.title);
  }
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(SameFile(answer->path, parent / "sub folder")) << answer->path;
}

}  // namespace
}  // namespace qlx::platform
