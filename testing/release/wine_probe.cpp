// wine_probe.exe: what the release's end-to-end test asks Windows itself,
// so that the test reads the system's answers rather than Wine's messages.
// Test-only; never shipped.
//
//   wine_probe lnk PATH              the shortcut's target and arguments (IShellLinkW), one a line
//   wine_probe reg KEY [NAME]        a string value (NAME omitted or "@": the default); exit 2 no key,
//                                    3 no value
//   wine_probe folder NAME           a known folder: Desktop, StartMenu or Programs
//   wine_probe windows               the visible top-level windows: "pid<TAB>title", one a line
//   wine_probe run KEY NAME SECONDS [FILE]
//                                    the command in a registry value, "%1" replaced by FILE, started
//                                    by CreateProcessW as the shell starts it; waits at most SECONDS
//                                    and exits with the process's code (124 when it did not end)
//   wine_probe answer TITLE ID SECONDS
//                                    waits for the visible window titled TITLE, prints its texts,
//                                    then presses its button ID (6 Yes, 7 No, 1 OK) as a click does
//   wine_probe close TITLE           asks every visible window whose title holds TITLE to close
//   wine_probe toolbar TITLE         the button size of the toolbar in the window whose title holds
//                                    TITLE: "WIDTHxHEIGHT"
//
// Texts are UTF-8 on both sides.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utf16_win32.h"

namespace {

using qlx::platform::win32::Narrow;
using qlx::platform::win32::Widen;

// Bytes as they are, whether standard output is a console, a pipe or a file.
void Out(const std::string& s) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

int Fail(const std::string& what) {
  const std::string line = "wine_probe: " + what + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return 1;
}

// One line's text: line ends inside a window's text would split the record.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return s;
}

int Shortcut(const std::string& path) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("COM did not start");
  int status = 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(Widen(path).c_str(), STGM_READ))) {
    wchar_t target[MAX_PATH + 1] = {};
    wchar_t args[4096] = {};
    // The path as stored, not looked up again (a removed target stays named).
    if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetArguments(args, 4096))) {
      Out(Narrow(target) + "\n" + Narrow(args) + "\n");
      status = 0;
    } else {
      status = Fail("cannot read the shortcut " + path);
    }
  } else {
    status = Fail("cannot load the shortcut " + path);
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return status;
}

bool SplitKey(const std::string& key, HKEY* root, std::wstring* sub) {
  const std::size_t slash = key.find('\\');
  const std::string head = key.substr(0, slash);
  *sub = slash == std::string::npos ? L"" : Widen(key.substr(slash + 1));
  if (head == "HKCR") *root = HKEY_CLASSES_ROOT;
  else if (head == "HKCU") *root = HKEY_CURRENT_USER;
  else if (head == "HKLM") *root = HKEY_LOCAL_MACHINE;
  else return false;
  return true;
}

// 0 and the value; 2 no such key; 3 no such string value.
int ReadString(const std::string& key, const std::string& name, std::string* value) {
  HKEY root;
  std::wstring sub;
  if (!SplitKey(key, &root, &sub)) return Fail("unknown root in " + key);
  HKEY h;
  if (RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 2;
  const std::wstring wname = name == "@" ? L"" : Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  int status = 3;
  if (RegQueryValueExW(h, wname.empty() ? nullptr : wname.c_str(), nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(h, wname.empty() ? nullptr : wname.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
      data.resize(wcsnlen(data.c_str(), data.size()));
      *value = Narrow(data);
      status = 0;
    }
  }
  RegCloseKey(h);
  return status;
}

int Registry(const std::string& key, const std::string& name) {
  std::string value;
  const int status = ReadString(key, name, &value);
  if (status == 0) Out(value + "\n");
  return status;
}

int KnownFolder(const std::string& name) {
  const KNOWNFOLDERID* id = nullptr;
  if (name == "Desktop") id = &FOLDERID_Desktop;
  else if (name == "StartMenu") id = &FOLDERID_StartMenu;
  else if (name == "Programs") id = &FOLDERID_Programs;
  else return Fail("unknown folder " + name);
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(*id, 0, nullptr, &path))) return Fail("no folder " + name);
  Out(Narrow(path) + "\n");
  CoTaskMemFree(path);
  return 0;
}

std::string TextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(w, text.data(), n + 1)));
  return Narrow(text);
}

struct Found {
  std::string title;
  bool exact = true;
  std::vector<HWND> windows;
};

BOOL CALLBACK Collect(HWND w, LPARAM p) {
  Found* found = reinterpret_cast<Found*>(p);
  if (!IsWindowVisible(w)) return TRUE;
  const std::string text = TextOf(w);
  if (text.empty()) return TRUE;
  if (found->title.empty() || (found->exact ? text == found->title : text.find(found->title) != std::string::npos))
    found->windows.push_back(w);
  return TRUE;
}

std::vector<HWND> TopWindows(const std::string& title, bool exact) {
  Found found;
  found.title = title;
  found.exact = exact;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

int Windows() {
  for (HWND w : TopWindows("", false)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    Out(std::to_string(pid) + "\t" + OneLine(TextOf(w)) + "\n");
  }
  return 0;
}

int Run(const std::string& key, const std::string& name, int seconds, const std::string& file, bool substitute) {
  std::string command;
  const int read = ReadString(key, name, &command);
  if (read != 0) return Fail("no command in " + key + " " + name);
  if (substitute) {
    const std::size_t at = command.find("%1");
    if (at == std::string::npos) return Fail("no %1 in " + command);
    command.replace(at, 2, file);
  }
  Out("command: " + command + "\n");
  std::wstring line = Widen(command);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The command line unchanged, as the shell hands it to the system.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return Fail("CreateProcessW failed: " + std::to_string(GetLastError()));
  CloseHandle(pi.hThread);
  const DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(seconds) * 1000);
  DWORD code = 124;
  if (waited == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  Out("exit: " + (waited == WAIT_OBJECT_0 ? std::to_string(code) : std::string("still running")) + "\n");
  return static_cast<int>(code);
}

BOOL CALLBACK PrintText(HWND w, LPARAM) {
  const std::string text = TextOf(w);
  if (!text.empty()) Out("text: " + OneLine(text) + "\n");
  return TRUE;
}

int Answer(const std::string& title, int id, int seconds) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    const std::vector<HWND> found = TopWindows(title, true);
    if (!found.empty()) {
      HWND box = found.front();
      HWND button = GetDlgItem(box, id);
      if (button == nullptr) return Fail("\"" + title + "\" has no button " + std::to_string(id));
      EnumChildWindows(box, PrintText, 0);
      // What a click on the button sends its dialog.
      if (!PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)))
        return Fail("cannot press the button");
      return 0;
    }
    if (static_cast<LONG>(GetTickCount() - end) >= 0) return Fail("no window titled \"" + title + "\"");
    Sleep(100);
  }
}

int Close(const std::string& title) {
  const std::vector<HWND> found = TopWindows(title, false);
  for (HWND w : found) PostMessageW(w, WM_CLOSE, 0, 0);
  return found.empty() ? Fail("no window with \"" + title + "\"") : 0;
}

BOOL CALLBACK FindToolbar(HWND w, LPARAM p) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  if (wcscmp(name, TOOLBARCLASSNAMEW) != 0) return TRUE;
  *reinterpret_cast<HWND*>(p) = w;
  return FALSE;
}

int Toolbar(const std::string& title) {
  const std::vector<HWND> found = TopWindows(title, false);
  if (found.empty()) return Fail("no window with \"" + title + "\"");
  HWND toolbar = nullptr;
  EnumChildWindows(found.front(), FindToolbar, reinterpret_cast<LPARAM>(&toolbar));
  if (toolbar == nullptr) return Fail("no toolbar in \"" + title + "\"");
  const DWORD_PTR size = SendMessageW(toolbar, TB_GETBUTTONSIZE, 0, 0);
  Out(std::to_string(LOWORD(size)) + "x" + std::to_string(HIWORD(size)) + "\n");
  return 0;
}

int Usage() {
  Fail("usage: lnk PATH | reg KEY [NAME] | folder NAME | windows | run KEY NAME SECONDS [FILE] |"
       " answer TITLE ID SECONDS | close TITLE | toolbar TITLE");
  return 64;
}

}  // namespace

int main() {
  // The arguments from the UTF-16 command line, whatever the code page.
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> a;
  for (int i = 0; i < argc; ++i) a.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  if (a.size() < 2) return Usage();
  const std::string& verb = a[1];
  if (verb == "lnk" && a.size() == 3) return Shortcut(a[2]);
  if (verb == "reg" && (a.size() == 3 || a.size() == 4)) return Registry(a[2], a.size() == 4 ? a[3] : "");
  if (verb == "folder" && a.size() == 3) return KnownFolder(a[2]);
  if (verb == "windows" && a.size() == 2) return Windows();
  if (verb == "run" && (a.size() == 5 || a.size() == 6))
    return Run(a[2], a[3], std::atoi(a[4].c_str()), a.size() == 6 ? a[5] : "", a.size() == 6);
  if (verb == "answer" && a.size() == 5) return Answer(a[2], std::atoi(a[3].c_str()), std::atoi(a[4].c_str()));
  if (verb == "close" && a.size() == 3) return Close(a[2]);
  if (verb == "toolbar" && a.size() == 3) return Toolbar(a[2]);
  return Usage();
}
