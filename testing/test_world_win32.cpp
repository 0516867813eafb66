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

HKEY MakeKey(const std::wstring& path) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &h, nullptr) != ERROR_SUCCESS)
    std::abort();  // a test run that would touch the real registry must not start
  return h;
}

void RemoveWorldKeys() {
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, WorldKey().c_str());
}

}  // namespace

std::string WorldRegistryKey() { return "Software\\QLX test worlds\\" + std::to_string(GetCurrentProcessId()); }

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

  // The keys are made in the real HKCU before HKCU itself is sent there.
  const std::wstring base = WorldKey();
  const HKEY classes = MakeKey(base + L"\\HKCR");
  const HKEY machine = MakeKey(base + L"\\HKLM");
  const HKEY user = MakeKey(base + L"\\HKCU");
  if (RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS)
    std::abort();
  std::atexit(RemoveWorldKeys);
}

}  // namespace qlx::testing
