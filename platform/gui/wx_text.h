// Conversions between the programs' byte texts and wxString, for every
// window of every program. Texts and paths are bytes: UTF-8 where they are
// valid UTF-8 (file names here usually are), otherwise shown byte for byte
// as Latin-1.
#pragma once

#include <string>

#include <wx/string.h>

namespace qlx {

inline wxString ToWx(const std::string& s) {
  if (s.empty()) return wxString();
  wxString w = wxString::FromUTF8(s.data(), s.size());
  if (w.empty()) w = wxString::From8BitData(s.data(), s.size());
  return w;
}

// What a control holds, as UTF-8 bytes.
inline std::string FromWx(const wxString& s) {
  const wxScopedCharBuffer utf8 = s.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

// A file name as the platform layer takes it: the file system's own bytes
// on POSIX; UTF-8 on Windows, where the layer itself speaks UTF-16.
inline std::string PathFromWx(const wxString& path) {
#ifdef _WIN32
  return FromWx(path);
#else
  const wxCharBuffer b = path.fn_str();
  return b.data() ? std::string(b.data()) : std::string();
#endif
}

}  // namespace qlx
