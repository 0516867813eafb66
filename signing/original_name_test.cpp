#include "signing/original_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_io.h"

namespace qlx {
namespace {

TEST(SafeOriginalName, Cases) {
  struct Case {
    std::string recorded, checked, expected;
  };
  const Case cases[] = {
      {"report.txt", "/in/report.txt.sig", "report.txt"},
      {"with blanks.txt", "/in/x.sig", "with blanks.txt"},
      {"caf\xE9.txt", "/in/x.sig", "caf\xE9.txt"},  // Windows-1252 bytes are letters
      {".profile", "/in/x.sig", ".profile"},
      {"..data", "/in/x.sig", "..data"},
      // Only the last component, whichever separator the signer's system used.
      {"C:\\Users\\jane\\report.doc", "/in/x.sig", "report.doc"},
      {"../../etc/passwd", "/in/x.sig", "passwd"},
      {"..\\..\\autoexec.bat", "/in/x.sig", "autoexec.bat"},
      {"/abs/path/name", "/in/x.sig", "name"},
      {"mixed/sep\\name", "/in/x.sig", "name"},
      // Nothing usable left: the checked file's name less its last extension.
      {"", "/in/report.txt.sig", "report.txt"},
      {".", "/in/report.sig", "report"},
      {"..", "/in/report.sig", "report"},
      {"dir/", "/in/report.sig", "report"},
      {"dir\\..", "/in/report.sig", "report"},
      {"a\nb", "/in/report.sig", "report"},
      {"tab\there", "/in/report.sig", "report"},
      {"del\x7F", "/in/report.sig", "report"},
      {std::string("nul\0x", 5), "/in/report.sig", "report"},
      {"", "C:\\in\\report.sig", "report"},
      {"", "report", "report"},
      {"", "/in/.hidden", ".hidden"},
      {"", "/in/archive.tar.gz", "archive.tar"},
      // And when the checked name is no better, a fixed one.
      {"", "/in/", "original"},
      {"", "", "original"},
      {"..", "/in/..", "original"},
      {"", "/in/..sig", "original"},
      {"", "/in/bad\x01name.sig", "original"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.recorded) + " " + ::testing::PrintToString(c.checked));
    EXPECT_EQ(SafeOriginalName(c.recorded, c.checked), c.expected);
  }
}

// Names that only some systems make as they are: kept where the system does
// (POSIX makes every one), else the checked file's name, so that the
// recovered data never goes to a stream, a drive's current folder, a device
// or another name (which ones Windows refuses, platform's tests say).
TEST(SafeOriginalName, ANameTheSystemWouldNotMakeAsItIsIsNotOffered) {
  for (const std::string name : {"with blanks .txt ", "notes.", "notes.txt:stream", "C:evil.txt", "NUL.txt", "con",
                                 "COM1.log", "what?.txt", "*.txt", "a<b>.txt", "pipe|.txt", "quote\".txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SafeOriginalName(name, "/in/report.txt.sig"), platform::PlainFileName(name) ? name : "report.txt");
    EXPECT_EQ(SafeOriginalName("folder/" + name, "/in/report.txt.sig"),
              platform::PlainFileName(name) ? name : "report.txt");
  }
  // The checked file's own name is held to the same rule.
  EXPECT_EQ(SafeOriginalName("", "/in/NUL.sig"), platform::PlainFileName("NUL") ? "NUL" : "original");
}

}  // namespace
}  // namespace qlx
