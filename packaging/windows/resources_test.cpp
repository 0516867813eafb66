// The Windows programs' resources, read back from the built .exe files the
// way Windows reads them: the manifest through an activation context, the
// version information through the version API, the icon through the icon
// group Explorer picks and decoded at each of its sizes.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks each program named in QLX_PROGRAMS_WITH_RESOURCES against the expectations kept in
// kPrograms. BuiltPrograms supplies the names as test parameters, so the three ProgramResources
// tests run once for each program; ProgramPath turns a name into a file, and Module and Resource
// read raw resources from it. The manifest and version tests look their expectations up by the
// same name, which is why a separate test first demands that every built program has an entry. The
// version test reads through the path alone and loads no module.
struct Expected {
  const char* level;
  const wchar_t* description;
};

// Every program that carries resources, with what its manifest and version
// information must say.
const std::map<std::string, Expected> kPrograms = {
    {"qlver.exe", {"asInvoker", L"Quillseal Verifier"}},
    {"setup.exe", {"requireAdministrator", L"Quillseal Verifier setup"}},
    {"UninstallQLX.exe", {"requireAdministrator", L"Quillseal Verifier uninstaller"}},
    {"qlcheck.exe", {"asInvoker", L"Quillseal Verifier command-line checker"}},
    {"qlxreg.exe", {"asInvoker", L"Quillseal Verifier registry tool"}},
};

// Splits at commas and drops empty parts: "a.exe,,b.exe," gives two names.
std::vector<std::string> BuiltPrograms() {
  std::vector<std::string> names;
  std::istringstream in(QLX_PROGRAMS_WITH_RESOURCES);
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

// Widens character by character without a code page, so it holds for ASCII text only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The programs lie beside the test in the build's bin folder.
std::wstring ProgramPath(const std::string& name) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  // Keeps the last separator and replaces what follows: "C:\b\bin\t.exe" becomes "C:\b\bin\" plus
  // the name.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + Wide(name);
}

// Maps the program as data, so none of its code runs. The handle is null when loading fails, and
// the destructor releases it even when an ASSERT leaves the test early.
struct Module {
  HMODULE h;
  explicit Module(const std::wstring& path)
      : h(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (h) FreeLibrary(h);
  }
};

// Copies the bytes out, so the result stays valid after the module is freed. A resource that is
// not found gives an empty string, which callers test for.
std::string Resource(HMODULE h, LPCWSTR name, LPCWSTR type) {
  HRSRC r = FindResourceW(h, name, type);
  if (!r) return {};
  HGLOBAL g = LoadResource(h, r);
  auto* p = static_cast<const char*>(LockResource(g));
  return p ? std::string(p, SizeofResource(h, r)) : std::string();
}

// Looks in the string block for US English (0409) and Unicode (04B0, code page 1200); strings
// stored under another block count as missing.
std::wstring VersionString(const std::vector<char>& info, const wchar_t* key) {
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
    return L"(missing)";
  // The length may count the closing NUL: "1.0" can come as 4, and is cut to 3 so that it compares
  // equal.
  return std::wstring(value, length && value[length - 1] == 0 ? length - 1 : length);
}

// A name can be a small integer instead of a pointer, and reading that as text would crash; it is
// written as "#1" instead.
BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  *reinterpret_cast<std::wstring*>(out) = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(
      reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name);
  return FALSE;  // the first one is the one Explorer shows
}

#pragma pack(push, 2)
// One image's entry as it lies in the icon group: 4 + 2 + 2 + 4 + 2 = 14 bytes. Default packing
// would pad it to 16 and shift every entry after the first.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

class ProgramResources : public testing::TestWithParam<std::string> {};

TEST(ProgramResourcesList, EveryBuiltProgramHasItsExpectations) {
  std::vector<std::string> built = BuiltPrograms();
  // With an empty list the loop below would pass without having checked anything.
  ASSERT_FALSE(built.empty());
  for (const std::string& name : built) EXPECT_TRUE(kPrograms.count(name)) << name << " has no expectations here";
}

TEST_P(ProgramResources, ManifestIsAcceptedAndAsksTheRightLevel) {
  const std::string name = GetParam();
  const Expected& want = kPrograms.at(name);
  const std::wstring path = ProgramPath(name);
  Module m(path);
  ASSERT_NE(m.h, nullptr) << name << " cannot be loaded, error " << GetLastError();

  std::string manifest = Resource(m.h, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_FALSE(manifest.empty()) << name << " has no manifest";
  // Matched as literal text, so another attribute order or spacing in the manifest fails here too.
  EXPECT_NE(manifest.find(std::string("requestedExecutionLevel level=\"") + want.level + "\""), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  // Windows parses it when it builds the program's activation context: a
  // malformed manifest keeps the program from starting at all.
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  // Without this flag lpResourceName is ignored; lpSource is a program, so the resource must be
  // named.
  ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.lpSource = path.c_str();
  ctx.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE h = CreateActCtxW(&ctx);
  // Failure is INVALID_HANDLE_VALUE here, not null.
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << name << ": manifest refused, error " << GetLastError();
  if (h != INVALID_HANDLE_VALUE) ReleaseActCtx(h);
}

TEST_P(ProgramResources, VersionInformationNamesProductVersionAndLicence) {
  const std::string name = GetParam();
  const std::wstring path = ProgramPath(name);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << name << " has no version information";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer returned leads into info, which must therefore outlive fixed.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major sits in the high word and minor in the low one: 2.5 would be 0x00020005.
  EXPECT_EQ(fixed->dwFileVersionMS, (DWORD(QLX_VERSION_MAJOR) << 16) | QLX_VERSION_MINOR);
  // The patch number takes the high word, and the low word must be zero.
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD(QLX_VERSION_PATCH) << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

  const std::map<std::wstring, std::wstring> strings = {
      {L"ProductName", L"Quillseal Verifier"},
      {L"CompanyName", L"Corvanta"},
      {L"FileDescription", kPrograms.at(name).description},
      {L"FileVersion", Wide(QLX_VERSION)},
      {L"ProductVersion", Wide(QLX_VERSION)},
      {L"OriginalFilename", Wide(name)},
      {L"License", L"Apache-2.0"},
  };
  for (const auto& [key, want] : strings) EXPECT_EQ(VersionString(info, key.c_str()), want)
                                                 << name << " " << std::string(key.begin(), key.end());
}

TEST_P(ProgramResources, IconHasEverySizeAndComesFirst) {
  const std::string name = GetParam();
  Module m(ProgramPath(name));
  ASSERT_NE(m.h, nullptr);

  std::wstring first;
  EnumResourceNamesW(m.h, RT_GROUP_ICON, FirstName, reinterpret_cast<LONG_PTR>(&first));
  EXPECT_EQ(first, L"APPICON") << name << ": Explorer would show another icon";

  std::string group = Resource(m.h, L"APPICON", RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u) << name << " has no program icon";
  // The group opens with three WORDs, reserved, type and count, so the count is at offset 4 and
  // the entries begin at 6.
  WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  // Seven images make 6 + 7 * 14 = 104 bytes.
  ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    GroupEntry e;
    memcpy(&e, group.data() + 6 + i * sizeof e, sizeof e);
    // A width of 256 does not fit in a byte and is stored as 0.
    int px = e.width ? e.width : 256;
    sizes.insert(px);
    EXPECT_EQ(e.bits, 32) << px;
    // The image itself, decoded by Windows (a DIB, or PNG at 256).
    std::string image = Resource(m.h, MAKEINTRESOURCEW(e.id), RT_ICON);
    ASSERT_EQ(image.size(), e.bytes) << px;
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), DWORD(image.size()), TRUE,
                                          0x00030000, px, px, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << name << ": the " << px << " px icon does not decode";
    ICONINFO ii{};
    // GetIconInfo creates new bitmaps that belong to the caller, hence the two DeleteObject calls
    // besides DestroyIcon.
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, px);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    DestroyIcon(icon);
  }
  // Compares the whole set, so an extra size fails just as a missing one does.
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
}

INSTANTIATE_TEST_SUITE_P(Built, ProgramResources, testing::ValuesIn(BuiltPrograms()),
                         [](const testing::TestParamInfo<std::string>& p) {
                           // Test names may hold only letters, digits and underscores, so
                           // "qlver.exe" becomes "qlver".
                           return p.param.substr(0, p.param.find('.'));
                         });

}  // namespace
