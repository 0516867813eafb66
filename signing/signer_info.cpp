#include "signing/signer_info.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file_io.h"
#include "signing/text_scan.h"

namespace qlx {
namespace {

constexpr std::string_view kStart = "-----Signer Information (Not notarized)-----";
constexpr std::string_view kName = "Name:";
constexpr std::string_view kEnd = "-----End Signer Information-----";

bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string NormaliseSignerText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\r') {
      // A run of CRs that ends in LF is one line end (CR CR LF from a
      // doubled conversion); other CRs are line ends each, or with an LF
      // directly after them.
      std::size_t j = i;
      while (j < n && text[j] == '\r') ++j;
      if (j < n && text[j] == '\n') {
        i = j + 1;
      } else {
        ++i;
      }
      out += "\r\n";
    } else if (c == '\n' && i == 0) {
      out.push_back(c);  // kept as it stands at the very first position
      ++i;
    } else if (c == '\n') {
      // LF, or LF CR as one line end.
      i += (i + 1 < n && text[i + 1] == '\r') ? 2 : 1;
      out += "\r\n";
    } else {
      out.push_back(c);
      ++i;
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
  std::FILE* f = platform::OpenStream(path, "rb");
  if (!f) return kSignerInfoOpenFailed;
  std::vector<char> buf(kSignerInfoWindow);
  const std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return kSignerInfoReadError;
  return ParseSignerInfo(std::string_view(buf.data(), got), info);
}

}  // namespace qlx
