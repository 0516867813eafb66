#include "signing/signer_info.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "signing/text_scan.h"

namespace qlx {
namespace {

constexpr std::string_view kStart = "-----Signer Information (Not notarized)-----";
constexpr std::string_view kName = "Name:";
constexpr std::string_view kEnd = "-----End Signer Information-----";

bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string NormaliseSignerText(std::string_view text) {
  std::string once;
  once.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\r') continue;
    once.push_back(text[i]);
  }
  std::string out;
  out.reserve(once.size() + once.size() / 8);
  for (std::size_t i = 0; i < once.size(); ++i) {
    const char c = once[i];
    if (c == '\r' && (i + 1 >= once.size() || once[i + 1] != '\n')) {
      out += "\r\n";
    } else if (c == '\n' && i > 0 && once[i - 1] != '\r') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int ParseSignerInfo(std::string_view data, SignerInfo& info) {
  info = SignerInfo{};
  const char* s = data.data();
  const std::ptrdiff_t n = BoundedStrlen(s, static_cast<std::ptrdiff_t>(data.size()));
  const std::ptrdiff_t start = FindBytes(s, n, 0, kStart);
  if (start < 0) return kSignerInfoMissing;
  const std::ptrdiff_t label = FindBytes(s, n, start, kName);
  if (label < 0) return kSignerInfoMissing;
  const std::ptrdiff_t nameStart = label + static_cast<std::ptrdiff_t>(kName.size());
  const std::ptrdiff_t le = FindLineEnd(s + nameStart, n - nameStart);
  if (le < 0) return kSignerInfoMissing;
  // The text before the line end holds no CR or LF, so cutting the trailing
  // ones cuts exactly the one or two characters of that line end.
  std::ptrdiff_t nameLen = le;
  while (nameLen > 0 && IsLineEndChar(s[nameStart + nameLen - 1])) --nameLen;
  std::ptrdiff_t p = nameStart + le;
  while (p < n && IsLineEndChar(s[p])) ++p;  // empty lines after the name
  const std::ptrdiff_t end = FindBytes(s, n, p, kEnd);
  if (end < 0) return kSignerInfoMissing;
  std::ptrdiff_t textEnd = end;
  for (int i = 0; i < 2 && textEnd > p && IsLineEndChar(s[textEnd - 1]); ++i) --textEnd;
  info.name.assign(s + nameStart, static_cast<std::size_t>(nameLen));
  info.text = NormaliseSignerText(std::string_view(s + p, static_cast<std::size_t>(textEnd - p)));
  return kSignerInfoRead;
}

int ReadSignerInfo(const std::string& path, SignerInfo& info) {
  info = SignerInfo{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kSignerInfoOpenFailed;
  std::vector<char> buf(kSignerInfoWindow);
  const std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return kSignerInfoReadError;
  return ParseSignerInfo(std::string_view(buf.data(), got), info);
}

}  // namespace qlx
