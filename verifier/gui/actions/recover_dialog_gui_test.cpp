// Recover's save dialog as the toolkit makes it, in this process on a
// private X server: the name it offers for a recorded original name, and
// the file Recover writes when that offer is taken as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/filedlg.h>

#include "platform/gui/testing/toolkit_test.h"
#include "platform/gui/wx_text.h"
#include "platform/testing/registry_folder.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/gui/actions/recover_file_dialog.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

class RecoverSaveDialog : public qlx::testing::ToolkitTest {};

// The offer is the recorded name's last component as it is ("/" and "\"
// both separate): no extension added to a dot file or a name without one,
// none doubled, a trailing dot kept. Taken as it is, it is the recovered
// file's name.
TEST_F(RecoverSaveDialog, OffersTheRecordedNamesLastComponentAsItIs) {
  struct Case {
    const char* recorded;
    const char* offered;
    const char* pattern;  // the dialog's one filter
  };
  const Case cases[] = {
      {".bashrc", ".bashrc", "*.bashrc"},
      {"/etc/passwd", "passwd", "*."},
      {"README", "README", "*."},
      {"photo.tar.gz", "photo.tar.gz", "*.gz"},
      {"..hidden", "..hidden", "*.hidden"},
      {"notes.", "notes.", "*."},
      {"a/b\\c.txt", "c.txt", "*.txt"},
      {"C:\\Users\\ann\\.profile", ".profile", "*.profile"},
      {"../../.ssh/config", "config", "*."},
  };
  testing::ScopedRegistryFolder registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    const fs::path dir = testing::FreshDir("offer");
    CheckSession session;
    session.builder.isTrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
    session.ReserveTemporaryFiles(dir.string() + "/");
    testing::SignedFileParts parts;
    parts.name = c.recorded;
    session.currentFile = (dir / "in.sig").string();
    testing::WriteFileBytes(session.currentFile, testing::MakeSignedFile(parts).bytes);
    ASSERT_TRUE(session.StartCheck());
    AppSettings settings;
    settings.defOutputDir = (dir / "out").string() + "/";
    fs::create_directories(dir / "out");

    std::string shown, pattern;
    const RecoverDialog takeTheOffer = [&](const RecoverDialogRequest& request) {
      const auto dialog = platform::NewFileDialog(nullptr, RecoverChooserRequest(request));
      pattern = FromWx(dialog->GetWildcard().AfterLast('|'));
      // What the open dialog holds: the toolkit's own name field, read
      // while it is on the screen (before, wxWidgets answers its own copy).
      std::string path;
      wxTheApp->CallAfter([&] {
        path = PathFromWx(dialog->GetPath());
        dialog->EndModal(wxID_CANCEL);
      });
      dialog->ShowModal();
      shown = fs::path(path).filename().string();
      return std::optional<RecoverDialogAnswer>(RecoverDialogAnswer{path, false});
    };
    const RecoverOutcome out = RecoverOriginalFile(session, settings, takeTheOffer);
    EXPECT_EQ(shown, c.offered);
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(out.result, RecoverResult::Recovered);
    EXPECT_EQ(out.target, (dir / "out" / c.offered).string());
    EXPECT_TRUE(fs::exists(dir / "out" / c.offered));
    session.DeleteTemporaryFiles();
  }
}

}  // namespace
}  // namespace qlx
