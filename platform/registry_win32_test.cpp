// The registry on Windows is the Windows registry: what the layer writes is
// what Windows' own calls and reg.exe read, with the layer's promises kept.
// HKCR, HKCU and HKLM of this process are the test world's keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/testing/registry_folder.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "testing/run_program.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& s) { return testing::PathOfUtf8(s).wstring(); }

TEST(WindowsRegistry, ValuesAreWhatWindowsReads) {
  const std::string key = "Software\\Corvanta\\QLX Verifier\\qlver\\Settings";
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, key));
  const std::string text = "C:\\Program Files\\Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93\\";
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, key, "HomeDir", text));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, key, "Path", "%SystemRoot%\\x", true));
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, key, "RecoverChkRun", 0x8000002A));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, key, "", "the default"));

  wchar_t buf[256];
  DWORD size = sizeof buf, type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, W(key).c_str(), L"HomeDir", RRF_RT_ANY, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(buf), L"C:\\Program Files\\Gr\u00FC\u00DFe \u2713\\");
  size = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, W(key).c_str(), L"Path", RRF_RT_ANY | RRF_NOEXPAND, &type, buf, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(std::wstring(buf), L"%SystemRoot%\\x");  // stored, never expanded here
  DWORD d = 0;
  size = sizeof d;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, W(key).c_str(), L"RecoverChkRun", RRF_RT_REG_DWORD, &type, &d, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(d, 0x8000002Au);

  // And back through the layer, with the kinds.
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, "homedir"), text);
  EXPECT_EQ(Registry::GetDword(RootKey::HKCU, key, "RecoverChkRun"), 0x8000002Au);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, "RecoverChkRun"), std::nullopt);
  EXPECT_EQ(Registry::GetValue(RootKey::HKCU, key, "Path")->type, ValueType::ExpandString);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, ""), "the default");

  // reg.exe, a process of its own, reads the same value where the test
  // world keeps this process's HKCU.
  const std::string outside = "HKCU\\" + testing::WorldRegistryKey() + "\\HKCU\\" + key;
  const auto run = testing::RunProgram({"reg", "query", outside, "/v", "RecoverChkRun"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("RecoverChkRun"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("REG_DWORD"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0x8000002a"), std::string::npos) << run.out;
}

TEST(WindowsRegistry, TheLayersPromises) {
  testing::ScopedRegistryFolder fresh;
  // Names compare without case and keep the case they were made with.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\QLVER\\Settings"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "software\\qlver"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\qlver\\beta"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\qlver\\Alpha"));
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software\\qlver"),
            (std::vector<std::string>{"Alpha", "beta", "Settings"}));
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software"), (std::vector<std::string>{"QLVER"}));
  // Empty components are ignored.
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "\\Software\\\\qlver\\beta\\"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, ""));

  struct Case {
    const char* what;
    bool result;
    bool expected;
  } const cases[] = {
      {"a key with subkeys stays", Registry::DeleteKey(RootKey::HKCU, "Software\\qlver"), false},
      {"a missing key", Registry::DeleteKey(RootKey::HKCU, "Software\\nothing"), false},
      {"the root", Registry::DeleteKey(RootKey::HKCU, ""), false},
      {"a value of a missing key", Registry::SetString(RootKey::HKCU, "Software\\nothing", "x", "y"), false},
      {"a missing value", Registry::DeleteValue(RootKey::HKCU, "Software\\qlver", "none"), false},
      {"a leaf key", Registry::DeleteKey(RootKey::HKCU, "Software\\qlver\\beta"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_FALSE(Registry::LastError().empty());
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\qlver\\Alpha"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\qlver\\beta"));

  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, "Software\\qlver", "b", "2"));
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, "Software\\qlver", "A", 1));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, "Software\\qlver", "", "default"));
  const auto values = Registry::ListValues(RootKey::HKCU, "Software\\qlver");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "");
  EXPECT_EQ(values[1].name, "A");
  EXPECT_EQ(values[2].name, "b");
  EXPECT_EQ(FormatValueLine(values[1]), "\"A\"=dword:00000001");
  EXPECT_TRUE(Registry::DeleteValue(RootKey::HKCU, "Software\\qlver", "B"));
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "Software\\qlver", "b"), std::nullopt);

  // The profile of the verifier in the manner of MFC.
  Profile profile("Corvanta\\QLX Verifier", "qlver");
  ASSERT_TRUE(profile.WriteProfileInt("Recent File List", "Count", 3));
  EXPECT_EQ(profile.GetProfileInt("recent file list", "count", 0), 3);
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List"));
}

TEST(WindowsRegistry, TheTestsRootsAreTheirOwn) {
  // HKCR, HKCU and HKLM of this process are keys of the test world: a value
  // written to each is found below it, never in the real roots.
  const std::string world = testing::WorldRegistryKey();
  for (const auto& [root, name] : {std::pair{RootKey::HKCR, "HKCR"}, std::pair{RootKey::HKCU, "HKCU"},
                                   std::pair{RootKey::HKLM, "HKLM"}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Registry::CreateKey(root, "QLX own root"));
    ASSERT_TRUE(Registry::SetString(root, "QLX own root", "here", name));
    const auto run = testing::RunProgram({"reg", "query", "HKCU\\" + world + "\\" + name + "\\QLX own root", "/v", "here"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(name), std::string::npos) << run.out;
  }
  const auto real = testing::RunProgram({"reg", "query", "HKLM\\QLX own root"});
  EXPECT_NE(real.exitCode, 0) << real.out;
}

}  // namespace
}  // namespace qlx::platform
