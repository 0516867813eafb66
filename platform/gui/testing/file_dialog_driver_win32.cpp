// The system's file dialog read and answered from a thread of the test's
// own: the dialog runs its modal loop on the toolkit's thread, and this one
// finds it by its title among the process's windows and works its controls
// with window messages, as a click or a key does.
#include "platform/gui/wx_win32_prologue.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/testing/file_dialog_driver.h"
#include "platform/utf16_win32.h"

namespace qlx::testing {
namespace {

using namespace std::chrono_literals;

std::wstring Wide(const std::string& s) { return platform::win32::Widen(s); }
std::string Narrow(const std::wstring& s) { return platform::win32::Narrow(s); }

std::wstring TextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), n + 1)));
  return text;
}

std::wstring ClassOf(HWND w) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

// The visible top-level window of this process with that title.
HWND FindDialog(const std::wstring& title) {
  struct Search {
    std::wstring title;
    HWND found = nullptr;
  } search{title};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || TextOf(w) != s->title) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> all;
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// The visible button (push button or check box) whose caption is `text`:
// the dialog keeps hidden ones of its own (a Help button among them).
HWND ButtonNamed(HWND dialog, const std::wstring& text) {
  for (HWND w : Children(dialog))
    if (_wcsicmp(ClassOf(w).c_str(), L"Button") == 0 && IsWindowVisible(w) && TextOf(w) == text) return w;
  return nullptr;
}

// The file name field: the edit box with id 1152 (edt1) of the item
// dialog, or the one inside the name combo box (1148, cmb13) of the older
// dialog.
HWND NameField(HWND dialog) {
  for (HWND w : Children(dialog)) {
    const int id = GetDlgCtrlID(w);
    const std::wstring cls = ClassOf(w);
    if (id == 1152 && _wcsicmp(cls.c_str(), L"Edit") == 0) return w;
    if (id == 1148) {
      if (_wcsicmp(cls.c_str(), L"Edit") == 0) return w;
      if (HWND edit = FindWindowExW(w, nullptr, L"Edit", nullptr)) return edit;
    }
  }
  return nullptr;
}

void DumpControls(HWND dialog) {
  for (HWND w : Children(dialog))
    std::cout << "  control id " << GetDlgCtrlID(w) << " class " << Narrow(ClassOf(w)) << " text \""
              << Narrow(TextOf(w)) << "\"" << (IsWindowVisible(w) ? "" : " (hidden)") << "\n";
}

}  // namespace

std::optional<platform::FileChooserAnswer> ChooseAndAnswer(
    const platform::FileChooserRequest& request, const std::function<FileDialogReply(const ShownFileDialog&)>& reply,
    ShownFileDialog* shown) {
  *shown = ShownFileDialog{};
  const std::wstring title = Wide(request.title);
  const std::wstring boxText = Wide(request.checkBoxText);
  std::thread driver([&] {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    HWND dialog = nullptr;
    while (!(dialog = FindDialog(title)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    if (!dialog) return;
    // The dialog shows its window before its controls are all filled in.
    HWND name = nullptr;
    while (!(name = NameField(dialog)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(300ms);
    shown->found = true;
    if (std::getenv("QLX_DUMP_DIALOG")) DumpControls(dialog);
    if (name) shown->name = Narrow(TextOf(name));
    HWND box = boxText.empty() ? nullptr : ButtonNamed(dialog, boxText);
    shown->hasCheckBox = box != nullptr;
    shown->checked = box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown->hasHelp = ButtonNamed(dialog, L"&Help") != nullptr;
    const FileDialogReply r = reply(*shown);
    if (r.name && name) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(*r.name).c_str()));
    if (r.check && box && *r.check != shown->checked) SendMessageW(box, BM_CLICK, 0, 0);
    const int button = r.confirm ? IDOK : IDCANCEL;
    if (HWND b = GetDlgItem(dialog, button)) {
      SendMessageW(b, BM_CLICK, 0, 0);
    } else {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
  });
  platform::SetFileChooserImpl(nullptr);
  std::optional<platform::FileChooserAnswer> answer = platform::ChooseFile(nullptr, request);
  driver.join();
  return answer;
}

std::optional<TakenOffer> TakeTheOffer(const platform::FileChooserRequest& request) {
  ShownFileDialog shown;
  const std::optional<platform::FileChooserAnswer> answer =
      ChooseAndAnswer(request, [](const ShownFileDialog&) { return FileDialogReply{}; }, &shown);
  if (!shown.found || !answer) return std::nullopt;
  return TakenOffer{shown.name, answer->path};
}

}  // namespace qlx::testing
