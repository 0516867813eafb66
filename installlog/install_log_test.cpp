// The log's line reader and writer, on real files.
#include "installlog/install_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/test_world.h"

namespace qlx {
namespace {

// Drives ReadLogLine and WriteLogLine over real files in fresh folders and compares exact pieces
// and bytes. The reading table goes through ReadAllLines, which writes the given bytes, gathers
// pieces until ReadLogLine returns false and hands back the list; a failed open is recorded as a
// test failure and gives an empty list. The refusal and writing tests hold their own streams.
// Streams are opened in binary mode, so CR and LF reach the code under test unchanged.
std::vector<std::string> ReadAllLines(const std::string& bytes) {
  const auto path = testing::FreshDir("read") / "log.lst";
  testing::WriteFileBytes(path, bytes);
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  EXPECT_NE(f, nullptr);
  std::vector<std::string> lines;
  char buf[InstallLog::kLineBufferSize];
  while (f && ReadLogLine(buf, InstallLog::kLineReadSize, f)) lines.push_back(buf);
  if (f) std::fclose(f);
  return lines;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(ReadLogLine, SplitsAndCutsLines) {
  const std::string long1998(1998, 'a');
  // 5 + 2095 = 2100 characters: a first piece of 1998 leaves 102 for the second.
  const std::string long2100 = "File:" + std::string(2095, 'x');
  const ReadCase cases[] = {
      {"empty file has no line", "", {}},
      {"CR LF ends", "Name:Q V\r\nFile:/a b/c\r\n", {"Name:Q V", "File:/a b/c"}},
      {"LF ends", "Name:X\nDire:/d/\n", {"Name:X", "Dire:/d/"}},
      {"last line without end", "Name:X\r\nFile:/f", {"Name:X", "File:/f"}},
      {"empty lines stay lines", "\r\n\n", {"", ""}},
      {"a CR inside the line cuts it there", "File:/a\rFile:/b\n", {"File:/a"}},
      {"2100 characters come as two pieces", long2100 + "\r\nNext\r\n",
       {long2100.substr(0, 1998), long2100.substr(1998), "Next"}},
      {"1998 characters and CR LF: the line end comes as an empty piece",
       long1998 + "\r\nB\r\n", {long1998, "", "B"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllLines(c.bytes), c.lines) << c.what;
  }
}

TEST(ReadLogLine, RefusesBuffersThatHoldNoLine) {
  const auto path = testing::FreshDir("tiny") / "log.lst";
  testing::WriteFileBytes(path, "Name:X\r\n");
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Filled with 'z' so that the check of buf[0] proves the refused call itself stored the NUL.
  char buf[4] = {'z', 'z', 'z', 'z'};
  // One byte has room for the terminator alone, so no text could ever be returned.
  EXPECT_FALSE(ReadLogLine(buf, 1, f));
  EXPECT_EQ(buf[0], '\0');
  EXPECT_FALSE(ReadLogLine(nullptr, 4, f));
  EXPECT_FALSE(ReadLogLine(buf, 4, nullptr));
  // Nothing was consumed by the refused calls.
  ASSERT_TRUE(ReadLogLine(buf, 4, f));
  // Four bytes hold three characters and the NUL, and starting at "N" shows the file position had
  // not moved.
  EXPECT_STREQ(buf, "Nam");
  std::fclose(f);
}

TEST(WriteLogLine, WritesTagArgumentAndCrLf) {
  const auto path = testing::FreshDir("write") / "deinst.lst";
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WriteLogLine(f, InstallLog::kName, "Quillseal Verifier"), 0);
  EXPECT_EQ(WriteLogLine(f, InstallLog::kFile, "/opt/q v/qlver"), 0);
  EXPECT_EQ(WriteLogLine(f, InstallLog::kHKCU, ""), 0);
  std::fclose(f);
  // Read only after fclose, which flushes what the stream still buffers.
  EXPECT_EQ(testing::ReadFileBytes(path),
            "Name:Quillseal Verifier\r\nFile:/opt/q v/qlver\r\nHKCU:\r\n");
  EXPECT_EQ(WriteLogLine(nullptr, InstallLog::kFile, "x"), -1);
}

// No argument can split a line or end it early: nothing of it is written.
TEST(WriteLogLine, RefusesLineEndsAndNulInTheArgument) {
  const auto path = testing::FreshDir("writebad") / "deinst.lst";
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The NUL case gives its length, 6 + 1 + 4 = 11, because the constructor without one would stop
  // at "victim".
  for (const std::string& bad : {std::string("x\nFile:/any/path"), std::string("x\rDire:/"),
                                std::string("victim\0.bak", 11), std::string("\n")}) {
    EXPECT_EQ(WriteLogLine(f, InstallLog::kFile, bad), -1);
  }
  // The tag is held to the same rule as the argument.
  EXPECT_EQ(WriteLogLine(f, "Fi\nl:", "x"), -1);
  std::fclose(f);
  EXPECT_EQ(testing::ReadFileBytes(path), "");
}

}  // namespace
}  // namespace qlx
