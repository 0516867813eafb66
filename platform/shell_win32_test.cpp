// The shell on Windows: shortcuts are real .lnk files, the special folders
// come from "Shell Folders" and then the known folders, file types from HKCR,
// and programs start through CreateProcessW with the command line as it is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/associations.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/registry_folder.h"
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names
#include "testing/test_world.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;

// A field whose read fails stays empty, so the comparison in the test shows which one it was.
struct LinkRead {
  std::wstring target, arguments, folder, description;
};

// The .lnk read back by the shell's own reader.
std::optional<LinkRead> ReadLink(const std::string& path) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return std::nullopt;
  IPersistFile* file = nullptr;
  std::optional<LinkRead> out;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(testing::PathOfUtf8(path).wstring().c_str(), STGM_READ))) {
    wchar_t buf[1024];
    LinkRead r;
    // SLGP_RAWPATH asks for the path as stored, with environment variables left unexpanded.
    if (SUCCEEDED(link->GetPath(buf, 1024, nullptr, SLGP_RAWPATH))) r.target = buf;
    if (SUCCEEDED(link->GetArguments(buf, 1024))) r.arguments = buf;
    if (SUCCEEDED(link->GetWorkingDirectory(buf, 1024))) r.folder = buf;
    if (SUCCEEDED(link->GetDescription(buf, 1024))) r.description = buf;
    out = r;
  }
  // Both interfaces are released before COM is closed for the thread; file is null when
  // QueryInterface failed.
  if (file) file->Release();
  link->Release();
  CoUninitialize();
  return out;
}

TEST(WindowsShell, ShortcutsAreLnkFilesTheShellReads) {
  const std::string dir = testing::FreshDir("links").string();
  const std::string program = dir + "\\QLX Verifier\\qlver.exe";
  ASSERT_EQ(EnsureFolderPath(dir + "\\QLX Verifier\\", false), 2);
  // The program is never run, so two bytes are enough to have a file at the target.
  testing::WriteFileBytes(testing::PathOfUtf8(program), "MZ");
  // The bytes E2 9C 93 are U+2713 in UTF-8; the description below is compared with that one wide
  // character, which shows that the conversion holds for text as well as for the file name.
  const std::string link = ShortcutPath(dir, "QLX Verifier \xE2\x9C\x93");
  EXPECT_EQ(link, dir + "\\QLX Verifier \xE2\x9C\x93.lnk");
  ASSERT_TRUE(CreateShortcutFile(link, program, "/check \"C:\\a b\\file.sig\"", "QLX Verifier \xE2\x9C\x93"));
  ASSERT_TRUE(FileExists(link));
  const auto read = ReadLink(link);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->target, testing::PathOfUtf8(program).wstring());
  EXPECT_EQ(read->arguments, L"/check \"C:\\a b\\file.sig\"");
  // The working folder is not passed in: CreateShortcutFile() takes the target up to its last
  // separator.
  EXPECT_EQ(read->folder, testing::PathOfUtf8(dir + "\\QLX Verifier").wstring());
  EXPECT_EQ(read->description, L"QLX Verifier \u2713");
  // An empty shortcut path is refused before COM is started.
  EXPECT_FALSE(CreateShortcutFile("", program, "", "x"));
}

TEST(WindowsShell, ShellFoldersThenTheKnownFolders) {
  testing::ScopedRegistryFolder fresh;
  // Absent from the registry: the known folders.
  PWSTR known = nullptr;
  // The same folder and flag as ShellFolder() uses, so the two answers can be compared directly.
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_CREATE, nullptr, &known)));
  EXPECT_EQ(ShellFolder("Programs"), testing::Utf8(fs::path(known)));
  CoTaskMemFree(known);
  EXPECT_TRUE(ShellFolder("Desktop").has_value());
  EXPECT_TRUE(ShellFolder("Start Menu").has_value());
  // Only three names have a known folder behind them here; with no stored value another name gives
  // nullopt.
  EXPECT_EQ(ShellFolder("Fonts"), std::nullopt);
  // Stored values win, as the system read them; an integer is no folder.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, kShellFoldersKey));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, kShellFoldersKey, "Desktop", "D:\\Desk"));
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, kShellFoldersKey, "Programs", 7));
  EXPECT_EQ(ShellFolder("desktop"), "D:\\Desk");
  // The stored integer hides the known folder that the same name gave above.
  EXPECT_EQ(ShellFolder("Programs"), std::nullopt);
}

TEST(WindowsShell, FileTypesComeFromHkcr) {
  testing::ScopedRegistryFolder fresh;
  // The extension's default value names the type, and the type's shell\open\command holds the
  // command: the lookup below has to follow both steps.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, ".qlxt"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCR, ".qlxt", "", "QlxTestFile"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "QlxTestFile\\shell\\open\\command"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCR, "QlxTestFile\\shell\\open\\command", "",
                                  "\"%SystemRoot%\\viewer.exe\" /view \"%1\""));
  std::string ext;
  // The space and quotes show that the path replaces %1 as one argument and is not split again.
  const std::string path = "C:\\a \"b\"\\file.qlxt";
  const auto cmd = FindOpenCommand(path, &ext);
  EXPECT_EQ(ext, ".qlxt");
  std::string windows = WindowsFolder();
  // The final separator goes, since the expected paths add their own.
  windows.pop_back();
  EXPECT_EQ(cmd, (std::vector<std::string>{windows + "\\viewer.exe", "/view", path}));
  // No file is given here, so %1 stays, and the upper-case extension finds the lower-case key.
  const auto type = FindTypeOpenCommand(".QLXT");
  EXPECT_EQ(type.Shown(), (std::vector<std::string>{windows + "\\viewer.exe", "/view", "%1"}));
  // The "Unknown" type's openas command for everything else.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "Unknown\\shell\\openas\\command"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCR, "Unknown\\shell\\openas\\command", "",
                                  "rundll32.exe shell32.dll,OpenAs_RunDLL %1"));
  EXPECT_EQ(FindOpenCommand("C:\\x.nothing-registered", nullptr),
            (std::vector<std::string>{"rundll32.exe", "shell32.dll,OpenAs_RunDLL", "C:\\x.nothing-registered"}));
  EXPECT_TRUE(XdgOpenTemplate().empty());
}

TEST(WindowsProcess, TheCommandLineGoesAsItIs) {
  const fs::path dir = testing::FreshDir("start");
  // cmd.exe takes its command line whole: the quotes reach it unchanged.
  ASSERT_TRUE(StartCommand("cmd.exe /c \"echo started> made.txt\"", dir.string()));
  // StartCommand() does not wait for the program, so the file is polled for, up to 30 seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir / "made.txt") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(dir / "made.txt"));
  // cmd.exe creates the file before echo writes to it; the pause gives the text time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // echo would print a space before ">", so the command has none there.
  EXPECT_EQ(testing::ReadFileBytes(dir / "made.txt"), "started\r\n");
  EXPECT_FALSE(StartProcess({"C:\\no such program.exe"}));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(StartCommand("", dir.string()));
}

}  // namespace
}  // namespace qlx::platform
