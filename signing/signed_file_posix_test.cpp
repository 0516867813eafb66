// What the POSIX side adds to the check's handling of files: FIFOs and
// devices, symbolic links, permission bits and the file size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "signing/signed_file.h"
#include "testing/signedfile/privileges.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::MakeSignedFile;
using testing::SignedFileParts;

// A folder the process may not write into gives EACCES, and a write beyond
// the file size limit EFBIG (in a child that honours permission bits and
// has the limit).
TEST(VerifySignedFileDeathTest, WhyAnOutputFailedInAChild) {
  GTEST_FLAG_SET(death_test_style, "fast");
  SignedFileParts parts;
  parts.original = std::string(200000, 'o');
  parts.certLetter = 'C';
  parts.certData = "x\r\n";
  const fs::path dir = testing::FreshDir("why-child");
  testing::WriteFileBytes(dir / "in.sig", MakeSignedFile(parts).bytes);
  fs::create_directories(dir / "locked");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  auto scenario = [&]() {
    if (!testing::HonourFilePermissions()) std::_Exit(10);
    SignatureRecord rec;
    OutputErrors errors;
    const std::string locked = (dir / "locked" / "out").string();
    if (VerifySignedFile((dir / "in.sig").string(), locked, locked, rec, &errors) != kVerifyValid) std::_Exit(11);
    if (errors.original != EACCES || errors.certificate != EACCES) std::_Exit(12);
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit {65536, 65536};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(13);
    if (VerifySignedFile((dir / "in.sig").string(), (dir / "big").string(), (dir / "cert").string(), rec,
                         &errors) != kVerifyValid) {
      std::_Exit(14);
    }
    if (rec.resultFlags != kResultOriginalNotWritten || errors.original != EFBIG || errors.certificate != 0) {
      std::_Exit(15);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
  chmod((dir / "locked").c_str(), 0755);
}

TEST(VerifySignedFile, FilesThatCannotBeRead) {
  SignatureRecord rec;
  rec.originalName = "left over";
  rec.resultFlags = 0xFF;
  const fs::path dir = testing::FreshDir("unreadable");
  EXPECT_EQ(VerifySignedFile((dir / "missing.sig").string(), "", "", rec), kVerifyNoSize);
  EXPECT_EQ(rec.originalName, "");
  EXPECT_EQ(rec.resultFlags, 0u);
  EXPECT_EQ(VerifySignedFile(dir.string(), "", "", rec), kVerifyNoSize);  // a folder has no size
  // Nothing but a regular file is opened: a FIFO without a writer would
  // block the open or the first read for ever, a device never ends.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // So also when the caller vouched for a regular file that has since been
  // replaced: what is open is looked at all the same.
  // Opened by name in the open folder, the same.
  platform::FolderHandle folder;
  ASSERT_TRUE(folder.Open(dir.string()));
  for (const bool knownRegular : {false, true}) {
    for (const bool inFolder : {false, true}) {
      VerifyOptions options;
      options.knownRegular = knownRegular;
      for (const fs::path& p : {dir / "fifo", fs::path("/dev/zero"), fs::path("/dev/null"), dir, dir / "missing"}) {
        if (inFolder && p.parent_path() != dir) continue;
        SCOPED_TRACE(p.string() + (knownRegular ? " (known regular)" : "") + (inFolder ? " (in its folder)" : ""));
        if (!fs::exists(p) && p != dir / "missing") continue;
        if (inFolder) {
          options.folder = &folder;
          options.nameInFolder = p.filename().string();
        }
        EXPECT_EQ(VerifySignedFile(p.string(), (dir / "orig.out").string(), (dir / "cert.out").string(), rec,
                                   nullptr, options),
                  kVerifyNoSize);
      }
    }
  }
  EXPECT_FALSE(fs::exists(dir / "orig.out"));
  // A symbolic link to a signed file is that file.
  testing::WriteFileBytes(dir / "real.sig", MakeSignedFile({}).bytes);
  fs::create_symlink(dir / "real.sig", dir / "link.sig");
  EXPECT_EQ(VerifySignedFile((dir / "link.sig").string(), "", "", rec), kVerifyValid);
  testing::WriteFileBytes(dir / "empty", "");
  EXPECT_EQ(VerifySignedFile((dir / "empty").string(), "", "", rec), kVerifyNothingRead);
}

// A file the process may not read gives -2 (in a child that honours
// permission bits, for a root test run).
TEST(VerifySignedFileDeathTest, UnreadableFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path dir = testing::FreshDir("noread");
  testing::WriteFileBytes(dir / "a.sig", MakeSignedFile(SignedFileParts{}).bytes);
  ASSERT_EQ(chmod((dir / "a.sig").c_str(), 0), 0);
  auto scenario = [&]() {
    if (!testing::HonourFilePermissions()) std::_Exit(10);
    SignatureRecord rec;
    std::_Exit(VerifySignedFile((dir / "a.sig").string(), "", "", rec) == kVerifyOpenFailed ? 0 : 11);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qlx
