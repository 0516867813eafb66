// A minimal JSON writer for qlcheck's one-object-per-line output. Texts are
// UTF-8 (a signed file's Windows-1252 texts are decoded before they get
// here). Control characters, DEL and the C1 controls are written as \u
// escapes; a byte that is not part of well-formed UTF-8 (a file name in
// another encoding) as the visible text "\xNN". Every line is valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qlx {

class JsonWriter {
 public:
  JsonWriter() : out_(own_) {}
  // Writes after what `out` holds, into its room (one reused string for a
  // whole run's lines).
  explicit JsonWriter(std::string& out) : out_(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& BeginObject(std::string_view key = {});
  JsonWriter& EndObject();
  JsonWriter& BeginArray(std::string_view key = {});
  JsonWriter& EndArray();
  JsonWriter& String(std::string_view key, std::string_view value);
  JsonWriter& Int(std::string_view key, std::int64_t value);
  JsonWriter& UInt(std::string_view key, std::uint64_t value);
  JsonWriter& Bool(std::string_view key, bool value);
  // What was written (after what the string given held before).
  const std::string& text() const { return out_; }

  static std::string Quote(std::string_view s);
  // The same, appended to `out`.
  static void AppendQuoted(std::string& out, std::string_view s);

 private:
  void Key(std::string_view key);
  std::string own_;
  std::string& out_;
  bool needComma_ = false;
};

}  // namespace qlx
