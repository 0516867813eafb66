// Test-only: a small JSON reader, enough for the reference folder's
// manifest.json (objects, arrays, strings with escapes, integers, booleans).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlx::testing {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue* Find(const std::string& key) const;
  std::optional<std::int64_t> Int(const std::string& key) const;
  std::optional<std::string> Str(const std::string& key) const;
};

// Parses a whole JSON text; nullopt when it is not valid JSON.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace qlx::testing
