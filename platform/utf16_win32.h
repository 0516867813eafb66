// UTF-8 inside the program, UTF-16 at every Windows call: the conversions
// and the long-path form, for the platform layer's Windows side only.
#pragma once

// windows.h, without the macros that would rename the layer's own names.
#include "platform/win32_prologue.h"

#include <cstdint>
#include <string>

namespace qlx::platform::win32 {

// Invalid UTF-8 bytes become U+FFFD rather than failing the call.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* utf16, std::size_t length);
inline std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }

// `path` for a file call: "/" read as "\", and an absolute path longer than
// MAX_PATH - 1 characters given the "\\?\" (or "\\?\UNC\") form, which
// lifts the limit.
std::wstring FilePath(const std::string& path);

// Why the last Windows call failed, as a sentence (FormatMessageW).
std::string ErrorText(DWORD code);

// FILETIME <-> 100 ns ticks.
inline std::uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME ToFileTime(std::uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// A handle closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace qlx::platform::win32
