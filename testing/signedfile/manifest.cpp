#include "testing/signedfile/manifest.h"

#include <cctype>
#include <cstdlib>

namespace qlx::testing {
namespace {

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  bool Value(JsonValue& v) {
    Skip();
    if (p_ >= s_.size()) return false;
    const char c = s_[p_];
    if (c == '{') return Object(v);
    if (c == '[') return Array(v);
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      return String(v.text);
    }
    if (Word("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
      return true;
    }
    if (Word("false")) {
      v.kind = JsonValue::Kind::Bool;
      return true;
    }
    if (Word("null")) return true;
    return Number(v);
  }

  bool AtEnd() {
    Skip();
    return p_ == s_.size();
  }

 private:
  void Skip() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(p_, word.size(), word) != 0) return false;
    p_ += word.size();
    return true;
  }
  bool Number(JsonValue& v) {
    const char* start = s_.c_str() + p_;
    char* end = nullptr;
    v.number = std::strtod(start, &end);
    if (end == start) return false;
    v.kind = JsonValue::Kind::Number;
    p_ += static_cast<std::size_t>(end - start);
    return true;
  }
  bool String(std::string& out) {
    ++p_;  // opening quote
    out.clear();
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c == '\\') {
        if (p_ >= s_.size()) return false;
        const char e = s_[p_++];
        switch (e) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'u': {
            if (p_ + 4 > s_.size()) return false;
            const long cp = std::strtol(s_.substr(p_, 4).c_str(), nullptr, 16);
            p_ += 4;
            if (cp > 0xFF) return false;  // the manifest's texts are single-byte
            c = static_cast<char>(cp);
            break;
          }
          default: c = e; break;
        }
      }
      out.push_back(c);
    }
    if (p_ >= s_.size()) return false;
    ++p_;
    return true;
  }
  bool Array(JsonValue& v) {
    v.kind = JsonValue::Kind::Array;
    ++p_;
    Skip();
    if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
    for (;;) {
      JsonValue item;
      if (!Value(item)) return false;
      v.items.push_back(std::move(item));
      Skip();
      if (p_ < s_.size() && s_[p_] == ',') { ++p_; continue; }
      if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
      return false;
    }
  }
  bool Object(JsonValue& v) {
    v.kind = JsonValue::Kind::Object;
    ++p_;
    Skip();
    if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
    for (;;) {
      Skip();
      std::string key;
      if (p_ >= s_.size() || s_[p_] != '"' || !String(key)) return false;
      Skip();
      if (p_ >= s_.size() || s_[p_] != ':') return false;
      ++p_;
      JsonValue member;
      if (!Value(member)) return false;
      v.members[key] = std::move(member);
      Skip();
      if (p_ < s_.size() && s_[p_] == ',') { ++p_; continue; }
      if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
      return false;
    }
  }

  const std::string& s_;
  std::size_t p_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& key) const {
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> JsonValue::Int(const std::string& key) const {
  const JsonValue* v = Find(key);
  if (!v || v->kind != Kind::Number) return std::nullopt;
  return static_cast<std::int64_t>(v->number);
}

std::optional<std::string> JsonValue::Str(const std::string& key) const {
  const JsonValue* v = Find(key);
  if (!v || v->kind != Kind::String) return std::nullopt;
  return v->text;
}

std::optional<JsonValue> ParseJson(const std::string& text) {
  Parser p(text);
  JsonValue v;
  if (!p.Value(v) || !p.AtEnd()) return std::nullopt;
  return v;
}

}  // namespace qlx::testing
