#include "signing/signer_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

struct Read {
  int result;
  SignerInfo info;
};

Read ReadBytes(const std::string& bytes) {
  const fs::path p = testing::FreshDir("signer") / "cert.out";
  testing::WriteFileBytes(p, bytes);
  Read r;
  r.result = ReadSignerInfo(p.string(), r.info);
  return r;
}

TEST(ReadSignerInfo, Cases) {
  const std::string start = "-----Signer Information (Not notarized)-----";
  const std::string end = "-----End Signer Information-----";
  struct Case {
    const char* what;
    std::string data;
    int result;
    std::string name, text;
  };
  const Case cases[] = {
      {"as written", testing::MakeSignerInfoBlock("Jane Q. Signer", "Works\r\nStreet"), 0, "Jane Q. Signer",
       "Works\r\nStreet"},
      {"LF line ends", testing::MakeSignerInfoBlock("Jane", "Works\nStreet\nTown", "\n"), 0, "Jane",
       "Works\r\nStreet\r\nTown"},
      {"CR line ends", testing::MakeSignerInfoBlock("Jane", "Works\rStreet", "\r"), 0, "Jane", "Works\r\nStreet"},
      {"LF CR line ends", testing::MakeSignerInfoBlock("Jane", "Works\n\rStreet", "\n\r"), 0, "Jane",
       "Works\r\nStreet"},
      {"CR line ends with an empty line", testing::MakeSignerInfoBlock("Jane", "Works\r\rStreet", "\r"), 0, "Jane",
       "Works\r\n\r\nStreet"},
      // Of the CR CR LF before the end line two characters are cut; the CR
      // left over becomes a line end of its own.
      {"CR CR LF", start + "\r\nName:Jane\r\r\n\r\nWorks\r\r\nStreet\r\r\n" + end, 0, "Jane",
       "Works\r\nStreet\r\n"},
      {"blank after the colon kept", start + "\r\nName: Jane \r\nX\r\n" + end, 0, " Jane ", "X"},
      {"empty name", start + "\r\nName:\r\nX\r\n" + end, 0, "", "X"},
      {"empty information", start + "\r\nName:Jane\r\n" + end, 0, "Jane", ""},
      {"empty lines dropped", start + "\r\nName:Jane\r\n\r\n\n\r\n\rX\r\n\r\n" + end, 0, "Jane", "X\r\n"},
      {"two characters cut before the end line", start + "\r\nName:J\r\nX\n\n" + end, 0, "J", "X"},
      {"an empty line kept before the end line", start + "\r\nName:J\r\nX\r\n\r\n" + end, 0, "J", "X\r\n"},
      {"text before and after", "junk\r\n" + start + "\r\nName:J\r\nX\r\n" + end + "\r\nmore", 0, "J", "X"},
      {"Name on the start line", start + "Name:J\r\nX\r\n" + end, 0, "J", "X"},
      {"no start line", "Name:J\r\nX\r\n" + end, kSignerInfoMissing, "", ""},
      {"no name line", start + "\r\nJ\r\nX\r\n" + end, kSignerInfoMissing, "", ""},
      {"name without line end", start + "\r\nName:J", kSignerInfoMissing, "", ""},
      {"no end line", start + "\r\nName:J\r\nX\r\n", kSignerInfoMissing, "", ""},
      {"Name only before the start line", "Name:J\r\n" + start + "\r\nX\r\n" + end, kSignerInfoMissing, "", ""},
      {"empty data", "", kSignerInfoMissing, "", ""},
      {"NUL before the block", std::string("x\0", 2) + testing::MakeSignerInfoBlock("J", "X"), kSignerInfoMissing,
       "", ""},
      // Only the first 10000 bytes are searched.
      {"block beyond 10000 bytes", std::string(10000, ' ') + testing::MakeSignerInfoBlock("J", "X"),
       kSignerInfoMissing, "", ""},
      {"end line beyond 10000 bytes", start + "\r\nName:J\r\n" + std::string(10000, 'x') + "\r\n" + end,
       kSignerInfoMissing, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadBytes(c.data);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.info.name, c.name);
    EXPECT_EQ(r.info.text, c.text);
  }
}

TEST(ReadSignerInfo, FilesThatCannotBeRead) {
  SignerInfo info;
  const fs::path dir = testing::FreshDir("signer-io");
  EXPECT_EQ(ReadSignerInfo((dir / "missing").string(), info), kSignerInfoOpenFailed);
  // A folder opens but does not read.
  EXPECT_EQ(ReadSignerInfo(dir.string(), info), kSignerInfoReadError);
}

TEST(NormaliseSignerText, Cases) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\r\nb", "a\r\nb"},   {"a\nb", "a\r\nb"},       {"a\rb", "a\r\nb"},      {"a\r\r\nb", "a\r\nb"},
      {"a\r\r\r\nb", "a\r\nb"}, {"a\r\rb", "a\r\n\r\nb"}, {"a\n\nb", "a\r\n\r\nb"}, {"a\n\rb", "a\r\nb"},
      {"a\n\r\n\rb", "a\r\n\r\nb"}, {"a\n\r\nb", "a\r\n\r\nb"},
      {"a\r", "a\r\n"},       {"\nb", "\nb"},            {"\rb", "\r\nb"},        {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(NormaliseSignerText(c.in), c.out);
  }
}

}  // namespace
}  // namespace qlx
