// A minimal JSON writer for qlcheck's one-object-per-line output. Texts are
// the system's single-byte strings: bytes above 0x7F are written as the
// Latin-1 characters \u0080 to \u00FF, so every output line is valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qlx {

class JsonWriter {
 public:
  JsonWriter& BeginObject(std::string_view key = {});
  JsonWriter& EndObject();
  JsonWriter& BeginArray(std::string_view key = {});
  JsonWriter& EndArray();
  JsonWriter& String(std::string_view key, std::string_view value);
  JsonWriter& Int(std::string_view key, std::int64_t value);
  JsonWriter& UInt(std::string_view key, std::uint64_t value);
  JsonWriter& Bool(std::string_view key, bool value);
  const std::string& text() const { return out_; }

  static std::string Quote(std::string_view s);

 private:
  void Key(std::string_view key);
  std::string out_;
  bool needComma_ = false;
};

}  // namespace qlx
