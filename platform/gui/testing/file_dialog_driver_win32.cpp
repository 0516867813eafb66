// The system's file dialog read and answered from a thread of the test's
// own: the dialog runs its modal loop on the toolkit's thread, and this one
// finds it among the process's windows and works its controls with window
// messages, as a click or a key does.
#include "platform/gui/wx_win32_prologue.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "platform/gui/testing/file_dialog_driver.h"
#include "platform/utf16_win32.h"
#include "testing/test_world.h"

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

// The visible top-level window of this process with that title; with an
// empty title, any dialog window of the process.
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
        if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
        if (s->title.empty() ? ClassOf(w) != L"#32770" : TextOf(w) != s->title) return TRUE;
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

// The dialog as it is drawn, frame and all, into a bitmap of the screen's
// format (null when that failed).
HBITMAP DrawnPicture(HWND dialog) {
  RECT r{};
  GetWindowRect(dialog, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return nullptr;
  HDC window = GetWindowDC(dialog);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool ok = BitBlt(memory, 0, 0, w, h, window, 0, 0, SRCCOPY) != 0;
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(dialog, window);
  if (!ok) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

void SavePicture(HBITMAP bitmap, const std::string& name) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  wxBitmap picture;
  picture.InitFromHBITMAP(reinterpret_cast<WXHBITMAP>(bitmap), info.bmWidth, info.bmHeight, info.bmBitsPixel);
  const std::filesystem::path png = BuildDir() / "screenshots" / (name + ".png");
  std::filesystem::create_directories(png.parent_path());
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The screen's format has a fourth byte that GDI's text leaves at 0: no
  // transparency meant.
  wxImage image = picture.ConvertToImage();
  if (image.HasAlpha()) image.ClearAlpha();
  if (!image.SaveFile(wxString(png.wstring()), wxBITMAP_TYPE_PNG))
    std::cout << "no picture " << png << "\n";
  // The wxBitmap owns the handle now and frees it.
}

// Presses a button of the dialog without waiting for what it starts (a
// message box of the dialog's own would hold this thread otherwise).
void Press(HWND dialog, int button) {
  if (HWND b = GetDlgItem(dialog, button)) {
    PostMessageW(b, BM_CLICK, 0, 0);
  } else {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  }
}

// A message box the dialog shows over itself.
HWND MessageOver(HWND dialog) {
  struct Search {
    HWND dialog;
    HWND found = nullptr;
  } search{dialog};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (w == s->dialog || GetWindow(w, GW_OWNER) != s->dialog || !IsWindowVisible(w)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void DumpControls(HWND dialog) {
  for (HWND w : Children(dialog))
    std::cout << "  control id " << GetDlgCtrlID(w) << " class " << Narrow(ClassOf(w)) << " text \""
              << Narrow(TextOf(w)) << "\"" << (IsWindowVisible(w) ? "" : " (hidden)") << "\n";
}

}  // namespace

std::optional<platform::FileChooserAnswer> ChooseAndAnswer(
    const platform::FileChooserRequest& request, const std::function<FileDialogReply(const ShownFileDialog&)>& reply,
    ShownFileDialog* shown, const std::string& picture) {
  *shown = ShownFileDialog{};
  HBITMAP drawn = nullptr;
  const std::wstring title = Wide(request.title);
  const std::wstring boxText = Wide(request.checkBoxText);
  std::thread driver([&] {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The process's system dialog: the one asked for by its title, and
    // after a moment any, as a dialog may carry a title of its own.
    const auto anyFrom = std::chrono::steady_clock::now() + 3s;
    HWND dialog = nullptr;
    while (!(dialog = FindDialog(title)) && std::chrono::steady_clock::now() < deadline) {
      if (std::chrono::steady_clock::now() > anyFrom && (dialog = FindDialog(L""))) break;
      std::this_thread::sleep_for(50ms);
    }
    if (!dialog) return;
    // The dialog shows its window before its controls are all filled in.
    HWND name = nullptr;
    while (!(name = NameField(dialog)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(300ms);
    shown->found = true;
    shown->title = Narrow(TextOf(dialog));
    shown->system = ClassOf(dialog) == L"#32770";
    if (!picture.empty()) drawn = DrawnPicture(dialog);
    if (std::getenv("QLX_DUMP_DIALOG")) DumpControls(dialog);
    if (name) shown->name = Narrow(TextOf(name));
    HWND box = boxText.empty() ? nullptr : ButtonNamed(dialog, boxText);
    shown->hasCheckBox = box != nullptr;
    shown->checked = box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    HWND help = ButtonNamed(dialog, L"&Help");
    shown->hasHelp = help != nullptr;
    const FileDialogReply r = reply(*shown);
    if (r.pressHelp && help) SendMessageW(help, BM_CLICK, 0, 0);
    if (r.name && name) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(*r.name).c_str()));
    if (r.check && box && *r.check != shown->checked) SendMessageW(box, BM_CLICK, 0, 0);
    Press(dialog, r.confirm ? IDOK : IDCANCEL);
    // The dialog may refuse the answer with a message of its own: that is
    // told, and the dialog cancelled, so that the test goes on.
    const auto closeBy = std::chrono::steady_clock::now() + 10s;
    while (IsWindow(dialog) && IsWindowVisible(dialog)) {
      if (HWND message = MessageOver(dialog)) {
        shown->refusal = Narrow(TextOf(GetDlgItem(message, 0xFFFF)));
        PostMessageW(message, WM_CLOSE, 0, 0);
        std::this_thread::sleep_for(300ms);
        Press(dialog, IDCANCEL);
      } else if (std::chrono::steady_clock::now() > closeBy) {
        Press(dialog, IDCANCEL);
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  // The system's dialog, whatever the test had installed in its place.
  const platform::FileChooserImpl installed = platform::SetFileChooserImpl(nullptr);
  std::optional<platform::FileChooserAnswer> answer = platform::ChooseFile(nullptr, request);
  platform::SetFileChooserImpl(installed);
  driver.join();
  if (drawn) SavePicture(drawn, picture);
  return answer;
}

std::optional<TakenOffer> TakeTheOffer(const platform::FileChooserRequest& request) {
  ShownFileDialog shown;
  const std::optional<platform::FileChooserAnswer> answer =
      ChooseAndAnswer(request, [](const ShownFileDialog&) { return FileDialogReply{}; }, &shown);
  if (!shown.refusal.empty()) std::cout << "the dialog refused \"" << shown.name << "\": " << shown.refusal << "\n";
  if (!shown.found || !answer) return std::nullopt;
  return TakenOffer{shown.name, answer->path};
}

}  // namespace qlx::testing
