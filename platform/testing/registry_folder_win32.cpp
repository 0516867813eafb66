// On Windows the fresh, empty registry of a test is a key of its own inside
// the test world's: HKCR, HKCU and HKLM of the process are sent there for the
// object's lifetime, and back to where they pointed before.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"

namespace qlx::testing {
namespace {

const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
constexpr const wchar_t* kNames[] = {L"HKCR", L"HKCU", L"HKLM"};

struct Saved {
  HKEY before[3] = {};
  HKEY now[3] = {};
};

}  // namespace

ScopedRegistryFolder::ScopedRegistryFolder(const std::string& hint) : path_(FreshDir(hint)) {
  auto saved = std::make_shared<Saved>();
  // The new keys go below the current HKCU, which is the test world's.
  const std::wstring base = L"QLX registry " + path_.filename().wstring();
  for (int i = 0; i < 3; ++i) {
    if (RegOpenKeyExW(kRoots[i], nullptr, 0, KEY_ALL_ACCESS, &saved->before[i]) != ERROR_SUCCESS) std::abort();
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\" + kNames[i]).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &saved->now[i], nullptr) != ERROR_SUCCESS)
      std::abort();
  }
  for (int i = 0; i < 3; ++i)
    if (RegOverridePredefKey(kRoots[i], saved->now[i]) != ERROR_SUCCESS) std::abort();
  roots_ = saved;
}

ScopedRegistryFolder::~ScopedRegistryFolder() {
  auto* saved = static_cast<Saved*>(roots_.get());
  for (int i = 0; i < 3; ++i) {
    RegOverridePredefKey(kRoots[i], saved->before[i]);
    RegCloseKey(saved->before[i]);
    RegCloseKey(saved->now[i]);
  }
}

}  // namespace qlx::testing
