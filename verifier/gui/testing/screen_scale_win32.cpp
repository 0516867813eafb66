/*
 * Changes the user's LogPixels setting in the registry for as long as a ScreenScaleRun lives: the
 * constructor keeps the old value and writes the new one, and the destructor puts the old one
 * back. The environment map stays empty here. Runs that overlap must end in reverse order, because
 * each restores what it found, which may be another run's scale.
 */
#include "verifier/gui/testing/screen_scale.h"

#include <windows.h>

#include <sddl.h>

namespace qlx::testing {
namespace {

// The user's own "Control Panel\Desktop" under HKEY_USERS: the test world
// sends HKEY_CURRENT_USER of this process elsewhere, while the programs it
// starts read the real one.
std::wstring DesktopKey() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  std::wstring key;
  DWORD size = 0;
  // This first call only asks for the size: the SID behind TOKEN_USER varies in length.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  wchar_t* sid = nullptr;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
    key = std::wstring(sid) + L"\\Control Panel\\Desktop";
    LocalFree(sid);
  }
  CloseHandle(token);
  return key;
}

}  // namespace

std::vector<int> ScreenScalesToTest() { return {100, 150, 200}; }

double WindowPixelsPerDip(int percent) { return percent / 100.0; }

ScreenScaleRun::ScreenScaleRun(int percent) {
  const std::wstring path = DesktopKey();
  HKEY key = nullptr;
  if (path.empty() ||
      RegCreateKeyExW(HKEY_USERS, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    why_ = "the user's Control Panel\\Desktop key cannot be opened";
    return;
  }
  DWORD type = 0, value = 0, size = sizeof value;
  hadValue_ = RegQueryValueExW(key, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD;
  previous_ = value;
  // Multiplying first keeps the fraction: 150 percent gives 14400 / 100 = 144, while 150 / 100
  // alone would be 1.
  const DWORD wanted = static_cast<DWORD>(96 * percent / 100);
  if (RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), sizeof wanted) !=
      ERROR_SUCCESS)
    why_ = "LogPixels cannot be set";
  else
    restore_ = true;
  RegCloseKey(key);
}

ScreenScaleRun::~ScreenScaleRun() {
  // Set only after a successful write, so a failed run leaves the setting alone.
  if (!restore_) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_USERS, DesktopKey().c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  const DWORD value = static_cast<DWORD>(previous_);
  // Where there was no value before, deleting it brings back that state; writing previous_ would
  // leave a 0.
  if (hadValue_)
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  else
    RegDeleteValueW(key, L"LogPixels");
  RegCloseKey(key);
}

}  // namespace qlx::testing
