// The JSON writer's quoting: each kind of byte that is escaped, at every
// place in the eight-byte words the plain runs are scanned in.
#include "cli/qlcheck/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace qlx {
namespace {

TEST(JsonWriter, EachEscapeAtEveryPlaceOfAWord) {
  const struct {
    std::string piece, quoted;
  } kCases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\\u007f"},
      {"\r\n", "\\r\\n"},
      {"\r", "\\r"},
      {"\n", "\\n"},
      {"\t", "\\t"},
      {"\n\r", "\\n\\r"},
      {" ~", " ~"},                      // the first and the last plain byte
      {"\xc3\xa9", "\xc3\xa9"},          // UTF-8 goes over as it is
      {"\xc2\x85", "\\u0085"},           // a C1 control
      {"\xc2\xa0", "\xc2\xa0"},          // the first character after them
      {"\xff", "\\\\xff"},               // not UTF-8: the byte, visibly
      {"\xc3", "\\\\xc3"},               // a sequence cut short
      {"\xe2\x82", "\\\\xe2\\\\x82"},
      {"a\"b\\", "a\\\"b\\\\"},
  };
  for (const auto& c : kCases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + c.piece + std::string(after, 'z');
        const std::string want = "\"" + std::string(before, 'a') + c.quoted + std::string(after, 'z') + "\"";
        ASSERT_EQ(JsonWriter::Quote(text), want) << "piece " << c.quoted << " after " << before << " bytes";
      }
    }
  }
}

TEST(JsonWriter, WritesAfterWhatTheGivenStringHolds) {
  std::string line = "kept ";
  JsonWriter j(line);
  j.BeginObject().String("t\"", "a\r\nb").Int("n", -9223372036854775807 - 1).UInt("u", 18446744073709551615u);
  j.Bool("b", false).BeginArray("e").EndArray().EndObject();
  EXPECT_EQ(line,
            "kept {\"t\\\"\":\"a\\r\\nb\",\"n\":-9223372036854775808,\"u\":18446744073709551615,\"b\":false,\"e\":[]}");
  EXPECT_EQ(&j.text(), &line);
}

}  // namespace
}  // namespace qlx
