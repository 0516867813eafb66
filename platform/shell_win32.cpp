// The desktop shell on Windows: the "Shell Folders" values, then the known
// folders; real shortcut files through IShellLinkW and IPersistFile; an
// Explorer window on a folder.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/ascii_case.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace qlx::platform {
namespace {

std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path))) {
    CoTaskMemFree(path);
    return std::nullopt;
  }
  std::string out = win32::Narrow(path, wcslen(path));
  CoTaskMemFree(path);
  return out;
}

// COM for the calling thread for the length of one call; a thread that has
// it already keeps its own.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

std::string DesktopEntryString(const std::string& s) { return s; }

std::optional<std::string> ShellFolder(const std::string& valueName) {
  if (const auto v = Registry::GetValue(RootKey::HKCU, kShellFoldersKey, valueName)) {
    if (v->type == ValueType::Dword) return std::nullopt;
    return v->text;
  }
  if (EqualIgnoringAsciiCase(valueName, "Desktop")) return KnownFolder(FOLDERID_Desktop);
  if (EqualIgnoringAsciiCase(valueName, "Start Menu")) return KnownFolder(FOLDERID_StartMenu);
  if (EqualIgnoringAsciiCase(valueName, "Programs")) return KnownFolder(FOLDERID_Programs);
  return std::nullopt;
}

std::string ShortcutPath(const std::string& linkFolder, const std::string& linkName) {
  std::string path = linkFolder;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path + linkName + ".lnk";
}

// The icon is a program's or a picture's path; the menu categories are the
// Linux desktop's and mean nothing here.
bool CreateShortcutFile(const std::string& shortcutPath, const std::string& target,
                        const std::string& arguments, const std::string& description,
                        const std::string& icon, const std::string& /*categories*/) {
  if (shortcutPath.empty() || target.empty()) return false;
  ComScope com;
  Released<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link.p))))
    return false;
  const std::wstring targetW = win32::Widen(target);
  std::wstring folder = targetW;
  const std::size_t sep = folder.find_last_of(L"\\/");
  folder = sep == std::wstring::npos ? std::wstring() : folder.substr(0, sep);
  if (FAILED(link.p->SetPath(targetW.c_str())) || FAILED(link.p->SetArguments(win32::Widen(arguments).c_str())) ||
      FAILED(link.p->SetDescription(win32::Widen(description).c_str())) ||
      FAILED(link.p->SetWorkingDirectory(folder.c_str())))
    return false;
  if (!icon.empty() && FAILED(link.p->SetIconLocation(win32::Widen(icon).c_str(), 0))) return false;
  Released<IPersistFile> file;
  if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return false;
  return SUCCEEDED(file.p->Save(win32::FilePath(shortcutPath).c_str(), TRUE));
}

bool OpenFolderWindow(const std::string& folder) {
  return StartCommand("explorer \"" + folder + "\"", folder);
}

}  // namespace qlx::platform
