// Recover's save dialog as the toolkit makes it, in this process on a
// private X server: the name it offers for a recorded original name, and
// the file Recover writes when that offer is taken as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <wx/app.h>
#include <wx/filedlg.h>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/gui/testing/file_dialog_driver.h"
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
// none doubled, a trailing dot kept (Windows' file system drops it from the
// file). Taken as it is, it is the recovered file's name.
TEST_F(RecoverSaveDialog, OffersTheRecordedNamesLastComponentAsItIs) {
  struct Case {
    const char* recorded;
    const char* offered;
    const char* pattern;  // the dialog's one filter
    bool wineMisplaces = false;
  };
  const Case cases[] = {
      {".bashrc", ".bashrc", "*.bashrc"},
      {"/etc/passwd", "passwd", "*."},
      {"README", "README", "*."},
      {"photo.tar.gz", "photo.tar.gz", "*.gz"},
      {"..hidden", "..hidden", "*.hidden", true},
      {"notes.", "notes.", "*."},
      {"a/b\\c.txt", "c.txt", "*.txt"},
      {"C:\\Users\\ann\\.profile", ".profile", "*.profile"},
      {"../../.ssh/config", "config", "*."},
      // Names Windows takes for a device, a stream, a drive or a pattern:
      // there the checked file's own name ("in.sig": "in") is offered.
      {"NUL.txt", "NUL.txt", "*.txt"},
      {"notes.txt:ads", "notes.txt:ads", "*.txt:ads"},
      {"C:evil.txt", "C:evil.txt", "*.txt"},
      {"*.txt", "*.txt", "*.txt"},
  };
  testing::ScopedRegistryFolder registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    const bool plain = platform::PlainFileName(c.offered);
    const std::string offered = plain ? c.offered : "in";
    const std::string offeredPattern = plain ? c.pattern : "*.";
    const fs::path dir = testing::FreshDir("offer");
    CheckSession session;
    session.builder.isTrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
    session.ReserveTemporaryFiles(testing::Utf8(dir) + platform::kSep);
    testing::SignedFileParts parts;
    parts.name = c.recorded;
    session.currentFile = testing::Utf8(dir / "in.sig");
    testing::WriteFileBytes(session.currentFile, testing::MakeSignedFile(parts).bytes);
    ASSERT_TRUE(session.StartCheck());
    AppSettings settings;
    settings.defOutputDir = testing::Utf8(dir / "out") + platform::kSep;
    fs::create_directories(dir / "out");

    std::string shown, pattern;
    const RecoverDialog takeTheOffer = [&](const RecoverDialogRequest& request) {
      const platform::FileChooserRequest asked = RecoverChooserRequest(request);
      pattern = FromWx(platform::NewFileDialog(nullptr, asked)->GetWildcard().AfterLast('|'));
      // What the toolkit's own dialog holds while it is on the screen.
      const std::optional<testing::TakenOffer> taken = testing::TakeTheOffer(asked);
      if (!taken) return std::optional<RecoverDialogAnswer>();
      shown = taken->offered;
      return std::optional<RecoverDialogAnswer>(RecoverDialogAnswer{taken->path, false});
    };
    const RecoverOutcome out = RecoverOriginalFile(session, settings, takeTheOffer);
    EXPECT_EQ(shown, offered);
    EXPECT_EQ(pattern, offeredPattern);
    if (c.wineMisplaces && testing::UnderWine()) {
      // Wine's dialog joins a name that starts with ".." to the folder's
      // parent: known, and not the system's behaviour.
      std::cout << "under Wine " << c.recorded << " was saved as " << out.target << "\n";
      session.DeleteTemporaryFiles();
      continue;
    }
    EXPECT_EQ(out.result, RecoverResult::Recovered);
    // The offer's file in the folder chosen (Windows keeps no final dot).
    std::error_code e;
    EXPECT_TRUE(fs::equivalent(testing::PathOfUtf8(out.target), dir / "out" / offered, e)) << out.target;
    EXPECT_TRUE(fs::exists(dir / "out" / offered));
    session.DeleteTemporaryFiles();
  }
}

}  // namespace
}  // namespace qlx
