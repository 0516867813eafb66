// The file choosers as the toolkit shows them, on a private X server: a file
// chooser opens with the title, folder, name, filters and rules asked for,
// the folder chooser with its title; a save chooser answers with the file
// chosen and its extra check box's state; a cancelled one answers nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include "platform/gui/file_chooser.h"
#include "platform/gui/testing/toolkit_test.h"
#include "platform/gui/wx_text.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

// Runs `answer` on each chooser once it is open, from inside its modal loop.
class ChooserWatch : public wxModalDialogHook {
 public:
  std::function<void(wxDialog*)> answer;
  int opened = 0;

 private:
  wxDialog* open_ = nullptr;

 protected:
  int Enter(wxDialog* dialog) override {
    // The file dialog's ShowModal and the dialog's below it both tell.
    if (dialog != open_) {
      ++opened;
      AnswerOnceModal(dialog);
    }
    open_ = dialog;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { open_ = nullptr; }

 private:
  // The hook tells before the modal loop runs: the answer waits for it.
  void AnswerOnceModal(wxDialog* dialog) {
    wxTheApp->CallAfter([this, dialog] {
      if (open_ != dialog) return;  // gone already
      if (dialog->IsModal()) {
        answer(dialog);
      } else {
        AnswerOnceModal(dialog);
      }
    });
  }
};

class FileChooserWindow : public qlx::testing::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    if (IsSkipped()) return;
    watch_.Register();
  }
  void TearDown() override {
    if (ToolkitStarted()) watch_.Unregister();
  }

  ChooserWatch watch_;
};

TEST_F(FileChooserWindow, AnOpenChooserShowsWhatWasAskedAndACancelAnswersNothing) {
  const fs::path folder = fs::weakly_canonical(testing::FreshDir("open from"));
  FileChooserRequest request;
  request.title = "Open the File You Want to Check...";
  request.folder = folder.string() + "/";
  request.wildcard = "Signed files (*.sig)|*.sig|All files (*.*)|*.*";
  request.mustExist = true;
  wxString title, directory, wildcard;
  bool mustExist = false, save = true;
  watch_.answer = [&](wxDialog* d) {
    auto* f = dynamic_cast<wxFileDialog*>(d);
    ASSERT_NE(f, nullptr);
    title = f->GetMessage();
    directory = f->GetDirectory();
    wildcard = f->GetWildcard();
    mustExist = f->HasFlag(wxFD_FILE_MUST_EXIST);
    save = f->HasFlag(wxFD_SAVE);
    f->EndModal(wxID_CANCEL);
  };
  EXPECT_FALSE(ChooseFile(nullptr, request).has_value());
  EXPECT_EQ(watch_.opened, 1);
  EXPECT_EQ(FromWx(title), request.title);
  EXPECT_EQ(PathFromWx(directory), folder.string() + "/");
  EXPECT_EQ(FromWx(wildcard), request.wildcard);
  EXPECT_TRUE(mustExist);
  EXPECT_FALSE(save);
}

TEST_F(FileChooserWindow, ASaveChooserAnswersTheFileAndItsCheckBox) {
  const fs::path folder = fs::weakly_canonical(testing::FreshDir("save into"));
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    FileChooserRequest request;
    request.kind = ChooserKind::Save;
    request.title = "Save the Recovered File As...";
    request.folder = folder.string() + "/";
    request.name = "letter.txt";
    request.wildcard = "(*.txt)|*.txt";
    request.overwritePrompt = true;
    request.checkBoxText = "Automatically Open or Run the File Recovered";
    request.checked = checked;
    request.help = [] {};
    wxString title, name, directory;
    bool overwrite = false;
    const fs::path chosen = folder / "recovered letter.txt";
    watch_.answer = [&](wxDialog* d) {
      auto* f = dynamic_cast<wxFileDialog*>(d);
      ASSERT_NE(f, nullptr);
      title = f->GetMessage();
      name = f->GetFilename();
      directory = f->GetDirectory();
      overwrite = f->HasFlag(wxFD_OVERWRITE_PROMPT);
      f->SetPath(ToWx(chosen.string()));
      f->EndModal(wxID_OK);
    };
    const std::optional<FileChooserAnswer> answer = ChooseFile(nullptr, request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->path, chosen.string());
    EXPECT_EQ(answer->checked, checked);
    EXPECT_EQ(FromWx(title), request.title);
    EXPECT_EQ(FromWx(name), "letter.txt");
    EXPECT_EQ(PathFromWx(directory), folder.string() + "/");
    EXPECT_TRUE(overwrite);
  }
}

TEST_F(FileChooserWindow, AFolderChooserIsTheToolkitsAndACancelAnswersNothing) {
  const fs::path folder = fs::weakly_canonical(testing::FreshDir("unzip into"));
  FileChooserRequest request;
  request.kind = ChooserKind::Folder;
  request.title = "Change Default Folder for Files to be Compressed";
  request.folder = folder.string() + "/";
  wxString title;
  watch_.answer = [&](wxDialog* d) {
    auto* f = dynamic_cast<wxDirDialog*>(d);
    ASSERT_NE(f, nullptr);
    title = f->GetMessage();
    f->EndModal(wxID_CANCEL);
  };
  EXPECT_FALSE(ChooseFile(nullptr, request).has_value());
  EXPECT_EQ(watch_.opened, 1);
  EXPECT_EQ(FromWx(title), request.title);
}

// What a program installs answers instead of the toolkit, and the toolkit
// is back once it is taken away again.
TEST_F(FileChooserWindow, AnInstalledChooserAnswersInsteadOfTheToolkit) {
  FileChooserRequest asked;
  const FileChooserImpl previous = SetFileChooserImpl([&](wxWindow*, const FileChooserRequest& r) {
    asked = r;
    return std::optional<FileChooserAnswer>(FileChooserAnswer{"/chosen", true});
  });
  FileChooserRequest request;
  request.title = "Some title";
  const std::optional<FileChooserAnswer> answer = ChooseFile(nullptr, request);
  SetFileChooserImpl(previous);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->path, "/chosen");
  EXPECT_TRUE(answer->checked);
  EXPECT_EQ(asked.title, "Some title");
  EXPECT_EQ(watch_.opened, 0);
}

}  // namespace
}  // namespace qlx::platform
