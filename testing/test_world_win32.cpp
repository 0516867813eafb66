// The test world on Windows: the user's folders and the temporary folder
// inside it, and HKCR, HKCU and HKLM of the test process sent into a key of
// its own (RegOverridePredefKey), so that no test reads or changes the
// user's registry. Programs a test starts have the real roots: they run in
// the private Wine prefix of the test run.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "testing/test_world.h"

namespace fs = std::filesystem;

namespace qlx::testing {
namespace {

std::wstring WorldKey() {
  return L"Software\\QLX test worlds\\" + std::to_wstring(GetCurrentProcessId());
}

// The world's key in the real HKCU, opened before any root was sent
// elsewhere (afterwards HKEY_CURRENT_USER names the world's own key).
HKEY WorldHandle() {
  static const HKEY world = [] {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, WorldKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &h, nullptr) != ERROR_SUCCESS)
      std::abort();  // a test run that would touch the real registry must not start
    return h;
  }();
  return world;
}

void RemoveWorldKeys() {
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, WorldKey().c_str());
}

}  // namespace

std::string WorldRegistryKey() { return "Software\\QLX test worlds\\" + std::to_string(GetCurrentProcessId()); }

void UseRegistryRoots(const std::string& below) {
  const std::wstring base = below.empty() ? std::wstring() : PathOfUtf8(below).wstring() + L"\\";
  const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  const wchar_t* names[] = {L"HKCR", L"HKCU", L"HKLM"};
  for (int i = 0; i < 3; ++i) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(WorldHandle(), (base + names[i]).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &h, nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(roots[i], h) != ERROR_SUCCESS)
      std::abort();
    RegCloseKey(h);  // the override holds a handle of its own
  }
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool MakePipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY) == 0; }

void PrepareWorld(const fs::path& w) {
  auto sub = [&](const char* name) {
    fs::create_directories(w / name);
    return (w / name).string();
  };
  platform::SetEnvironmentValue("USERPROFILE", sub("home"));
  platform::SetEnvironmentValue("APPDATA", sub("home/AppData/Roaming"));
  platform::SetEnvironmentValue("LOCALAPPDATA", sub("home/AppData/Local"));
  // GetTempPathW takes TMP first, then TEMP.
  platform::SetEnvironmentValue("TMP", sub("tmp"));
  platform::SetEnvironmentValue("TEMP", sub("tmp"));
  platform::SetEnvironmentValue("QLX_MESSAGEBOX_ANSWERS", std::nullopt);

  WorldHandle();
  UseRegistryRoots("");
  std::atexit(RemoveWorldKeys);
}

}  // namespace qlx::testing
