// qlcheck.exe under Windows: the report names a file as Windows writes its
// path, a name beyond ASCII comes back intact, and a recovered original gets
// the attributes and all three times its record holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/qlcheck/qlcheck_test_util.h"
#include "platform/files.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;
using testing::qlcheck::At;
using testing::qlcheck::ParseLine;
using testing::qlcheck::Qlcheck;

TEST(QlcheckOnWindows, TheReportNamesTheFileAsWindowsWritesIt) {
  const auto ref = testing::ReferenceDir();
  if (!ref) GTEST_SKIP() << "reference folder not found (QLX_REFERENCE_DIR)";
  const std::string path = platform::FullPath(testing::Utf8(*ref / "report.txt.sig"));
  ASSERT_EQ(path[1], ':') << path;
  ASSERT_EQ(path.find('/'), std::string::npos) << path;
  const auto run = Qlcheck({"--json", path});
  const JsonValue j = ParseLine(run.out);
  EXPECT_EQ(j.Str("file"), path);
  EXPECT_EQ(At(j, "report").Str("kind"), "Attention");
  EXPECT_EQ(At(j, "report").Str("body")->rfind("File \"" + path + "\"\r\nis signed by a VALID", 0), 0u);
  EXPECT_EQ(run.exitCode, 1);
  // Output to a pipe or a file is the UTF-8 bytes as they are: one line, no CR added.
  EXPECT_EQ(run.out.find("\r\n"), std::string::npos);
  EXPECT_EQ(run.out.back(), '\n');
}

TEST(QlcheckOnWindows, ANameBeyondAsciiComesBackIntact) {
  const fs::path dir = testing::FreshDir("names");
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93.txt.sig";  // "Grüße ✓.txt.sig"
  const fs::path file = dir / testing::PathOfUtf8(name);
  testing::WriteFileBytes(file, testing::MakeSignedFile({}).bytes);
  ASSERT_NE(GetFileAttributesW((dir.wstring() + L"\\Gr\u00FC\u00DFe \u2713.txt.sig").c_str()),
            INVALID_FILE_ATTRIBUTES);
  const std::string path = testing::Utf8(file);
  const auto json = Qlcheck({"--json", path});
  const JsonValue j = ParseLine(json.out);
  EXPECT_EQ(j.Str("file"), path);
  EXPECT_EQ(j.Int("result"), 0);
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_NE(At(j, "report").Str("body")->find(name), std::string::npos);
  const auto text = Qlcheck({path});
  EXPECT_NE(text.out.find("File \"" + path + "\"\nis signed by a VALID"), std::string::npos) << text.out;
  EXPECT_EQ(text.err, "");
  // Its temporary files (the certificate data: Windows has no file in
  // memory) went with it, in the temporary folder it inherited.
  for (const auto& e : fs::directory_iterator(testing::PathOfUtf8(platform::SystemTempFolder())))
    EXPECT_NE(testing::Utf8(e.path().filename()).rfind("qlcheck-", 0), 0u) << e.path();
}

TEST(QlcheckOnWindows, TheRecoveredOriginalHasItsAttributesAndTimes) {
  const fs::path dir = testing::FreshDir("original");
  testing::SignedFileParts parts;
  parts.original = "the original\r\n";
  parts.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  testing::WriteFileBytes(dir / "in.sig", testing::MakeSignedFile(parts).bytes);
  const fs::path out = dir / "recovered.txt";
  const auto run = Qlcheck({"--original", testing::Utf8(out), testing::Utf8(dir / "in.sig")});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(GetFileAttributesW(out.wstring().c_str()), parts.attributes);
  HANDLE h = CreateFileW(out.wstring().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME c, a, w;
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  CloseHandle(h);
  auto ticks = [](const FILETIME& ft) { return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; };
  // Wine on a Linux file system cannot keep a creation time of its own.
  if (!testing::UnderWine()) {
    EXPECT_EQ(ticks(c), testing::kSampleCreation);
  }
  EXPECT_EQ(ticks(a), testing::kSampleAccess);
  EXPECT_EQ(ticks(w), testing::kSampleWrite);
  SetFileAttributesW(out.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(testing::ReadFileBytes(out), parts.original);
}

}  // namespace
}  // namespace qlx
