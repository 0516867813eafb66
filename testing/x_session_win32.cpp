// The window tests' screen on Windows: the session's desktop (under Wine
// the X server that DISPLAY names), its windows found by their titles,
// input through SendInput as a person gives it, and screenshots copied from
// the screen's device context into a PNG file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "testing/test_world.h"
#include "platform/process.h"
#include "platform/utf16_win32.h"
#include "testing/x_session.h"

namespace qlx::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using platform::win32::Narrow;
using platform::win32::Widen;

// The call returns the length without the terminator when the value fits, and the needed size when
// it does not. A value of 1024 characters or more therefore reads as "", the same as a missing or
// empty one.
std::string EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n > 0 && n < 1024 ? Narrow(std::wstring(buffer, n)) : "";
}

// A window as the tests name it: its handle in hexadecimal.
std::string NameOf(HWND w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(w)));
  return text;
}

HWND HandleOf(const std::string& name) {
  // Base 16 accepts the "0x" that NameOf writes, so a name turns back into the same handle; ""
  // becomes the null handle.
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(name.c_str(), nullptr, 16)));
}

std::string TitleOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  // One place more than the length, for the terminator that GetWindowTextW writes. The title is
  // then cut to the count really copied, as it may have changed between the two calls.
  std::wstring title(static_cast<std::size_t>(n) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(w, title.data(), n + 1)));
  return Narrow(title);
}

// ---- a PNG file of 8-bit RGB rows, its image data in stored (uncompressed)
// deflate blocks: no library needed for a picture a person looks at.

std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
  static std::uint32_t table[256];
  // Entry 1 of a finished table is not zero, so a zero there means the table has yet to be filled.
  // Entry 0 could not serve as the mark, being zero in a finished table too.
  if (table[1] == 0) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  // Inverted on the way in and out, so the result for one piece can be passed as crc to continue
  // with the next.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBig32(std::string& out, std::uint32_t v) {
  // Highest byte first, as PNG and the zlib checksum want it: 600 is written as 00 00 02 58.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Appends one PNG chunk; type must have four characters. The length counts the data alone while
// the checksum covers type and data, so the empty IEND chunk has length 0 but still a checksum
// over its name.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBig32(out, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// Expects rgb to hold width * height * 3 bytes, top row first and without padding between rows.
// The rows are gathered into raw, wrapped as a zlib stream in z, and z becomes the single IDAT
// chunk.
bool WritePng(const fs::path& file, int width, int height, const std::vector<unsigned char>& rgb) {
  std::string raw;  // each row after its filter byte 0
  raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y) * width * 3,
               static_cast<std::size_t>(width) * 3);
  }
  // The two-byte zlib header: deflate with a 32 KB window. Read as one big-endian number it must
  // be a multiple of 31, and 0x7801 is 31 * 991.
  std::string z = "\x78\x01";
  // The Adler-32 checksum of the unpacked bytes, which starts from a = 1 and b = 0. Reducing after
  // every byte keeps both sums far from overflow.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length has 16 bits, so each block takes at most 65535 bytes. A 200 x 200
  // picture has 200 * 601 = 120200 raw bytes and becomes blocks of 65535 and 54665.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    // The lowest bit marks the last block; the zero bits above it say "stored".
    z.push_back(at + n >= raw.size() ? '\1' : '\0');
    // The length goes low byte first, followed by its complement, which a decoder compares with
    // it.
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, at, n);
    if (raw.empty()) break;
  }
  // Unlike the block lengths, the checksum is written high byte first.
  PutBig32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  // The explicit length is needed: built from the literal alone, the string would end at the first
  // zero byte.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", "");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

// ---- input

void Send(std::vector<INPUT> inputs) {
  // The events of one SendInput call go in as an unbroken run, so a person's or another program's
  // input cannot fall between them.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Carries no position: a button event acts where the pointer already is, so callers use MoveTo
// first.
INPUT Mouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  return in;
}

void MoveTo(int x, int y) {
  SetCursorPos(x, y);
  std::this_thread::sleep_for(30ms);
}

INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// The virtual key of one of xdotool's key names; 0 when unknown.
WORD VirtualKey(const std::string& name, bool* shift) {
  static const std::pair<const char*, WORD> named[] = {
      {"Escape", VK_ESCAPE}, {"Return", VK_RETURN}, {"KP_Enter", VK_RETURN}, {"BackSpace", VK_BACK},
      {"Tab", VK_TAB},       {"space", VK_SPACE},   {"Delete", VK_DELETE},    {"Home", VK_HOME},
      {"End", VK_END},       {"Up", VK_UP},         {"Down", VK_DOWN},        {"Left", VK_LEFT},
      {"Right", VK_RIGHT},   {"Prior", VK_PRIOR},   {"Page_Up", VK_PRIOR},    {"Next", VK_NEXT},
      {"Page_Down", VK_NEXT}, {"Insert", VK_INSERT}, {"Menu", VK_APPS}};
  for (const auto& [n, vk] : named) {
    // Returns without touching shift, so the caller must have set it to false.
    if (name == n) return vk;
  }
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    // "F12" gives f = 12 and so VK_F1 + 11; "F25" is out of range and ends as unknown. A lone "F"
    // is too short for this branch and is handled as a letter below.
    const int f = std::atoi(name.c_str() + 1);
    if (f >= 1 && f <= 24) return static_cast<WORD>(VK_F1 + f - 1);
  }
  if (name.size() == 1) {
    // The low byte of the answer is the key and bit 0x100 says that Shift is needed, so with a
    // usual Latin layout "a" and "A" give the same key and differ only in shift.
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(name[0])));
    // The current keyboard layout has no key for this character.
    if (scan == -1) return 0;
    *shift = (scan & 0x100) != 0;
    return static_cast<WORD>(scan & 0xFF);
  }
  return 0;
}

// One chord such as "ctrl+shift+Tab": the modifiers down, the key, all up.
void Chord(const std::string& chord) {
  std::vector<std::string> parts;
  // Cuts at each plus sign: "ctrl+shift+Tab" becomes ctrl, shift and Tab. The last part is the key
  // and those before it are modifiers.
  for (std::size_t start = 0;;) {
    const std::size_t plus = chord.find('+', start);
    parts.push_back(chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  const std::string key = parts.back();
  parts.pop_back();
  std::vector<WORD> modifiers;
  for (const std::string& part : parts) {
    if (part == "ctrl") modifiers.push_back(VK_CONTROL);
    else if (part == "alt") modifiers.push_back(VK_MENU);
    else if (part == "shift") modifiers.push_back(VK_SHIFT);
    else if (part == "super") modifiers.push_back(VK_LWIN);
    else ADD_FAILURE() << "unknown modifier " << part << " in " << chord;
  }
  bool shift = false;
  const WORD vk = VirtualKey(key, &shift);
  // Leaves before anything is sent, so no modifier stays pressed.
  if (vk == 0) {
    ADD_FAILURE() << "unknown key " << chord;
    return;
  }
  if (shift) modifiers.push_back(VK_SHIFT);
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(Key(m, false));
  inputs.push_back(Key(vk, false));
  inputs.push_back(Key(vk, true));
  // Released in the reverse order: ctrl, shift, Tab go down, then Tab, shift, ctrl come up.
  // Sending it all at once leaves no moment at which a modifier is held without its key events
  // queued.
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) inputs.push_back(Key(*m, true));
  Send(inputs);
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  wchar_t found[MAX_PATH];
  const std::wstring wide = Widen(name);
  // The extension is added only to a name that has none. With a null path the system's own search
  // order applies, which covers more than the PATH variable.
  const DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
  // A count of MAX_PATH or more is the size that would have been needed, not a result.
  return n > 0 && n < MAX_PATH ? Narrow(found) : "";
}

std::string ThisProgram() {
  // Large enough for the longest path Windows allows; the string is then cut to the length
  // returned.
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return Narrow(path);
}

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

ChildProcess::~ChildProcess() {
  if (handle_ && running()) {
    // There is no polite first step as on POSIX: the process is ended at once, then waited for,
    // because TerminateProcess returns before the process is gone.
    TerminateProcess(handle_, 1);
    Wait(5s);
  }
  if (handle_) CloseHandle(handle_);
}

bool ChildProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& outFile, const std::string& errFile) {
  if (args.empty()) return false;
  // Windows passes a program one command line rather than a list. The string must be writable,
  // since CreateProcessW may change it in place.
  std::wstring command = Widen(platform::JoinCommandLine(args));
  std::wstring block;
  // The environment block is a row of "NAME=value" strings, each ended by a null, with one more
  // null to end the block.
  for (const std::string& e : env) block += Widen(e) + L'\0';
  block += L'\0';
  // The handles are marked inheritable; without that the child could not use them as its standard
  // output and error.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  auto open = [&](const std::string& file, DWORD disposition) {
    return CreateFileW(file.empty() ? L"NUL" : Widen(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // The output file starts empty each time, while the error file is kept and the position moved to
  // its end, so several runs can share it.
  HANDLE out = open(outFile, CREATE_ALWAYS), err = open(errFile, OPEN_ALWAYS);
  if (err != INVALID_HANDLE_VALUE) SetFilePointer(err, 0, nullptr, FILE_END);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // An empty env is passed as null, for which the child gets a copy of this process's environment.
  const BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                 env.empty() ? nullptr : block.data(), nullptr, &si, &pi);
  // The child has its own inherited handles by now; these copies would only keep the files open
  // here.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  exitCode_ = -1;
  if (!ok) {
    pid_ = -1;
    return false;
  }
  CloseHandle(pi.hThread);
  // Starting again on the same object lets go of the earlier process without ending it.
  if (handle_) CloseHandle(handle_);
  handle_ = pi.hProcess;
  pid_ = static_cast<pid_t>(pi.dwProcessId);
  return true;
}

bool ChildProcess::running() {
  if (!handle_ || exitCode_ >= 0) return false;
  // A wait of zero only looks, and records the exit code if the process has just ended.
  return Wait(0ms) < 0;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (exitCode_ >= 0) return exitCode_;
  if (!handle_) return -1;
  if (WaitForSingleObject(handle_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(handle_, &code);
  // The top bit is cleared so that a code never looks like the -1 for "not ended": a crash with
  // 0xC0000005 is reported as 0x40000005.
  exitCode_ = static_cast<int>(code & 0x7FFFFFFF);
  return exitCode_;
}

// The signal's number makes no difference here; the next Wait reports exit code 1.
void ChildProcess::Signal(int) {
  // Windows has no signals: the process is ended.
  if (handle_ && exitCode_ < 0) TerminateProcess(handle_, 1);
}

// Starts no server, so server_ stays unused, and the xdotool argument is ignored because input
// does not go through it. A missing display is looked for again on each call; only success is
// kept.
XSession* XSession::Get(std::string* why, bool) {
  static std::unique_ptr<XSession> session;
  if (session) return session.get();
  // Under Wine the windows need an X server: the window tests' run gives
  // its own; without one they are skipped.
  std::string display = EnvironmentValue(L"DISPLAY");
  if (UnderWine() && display.empty()) {
    if (why) *why = "no X server for Wine's windows (DISPLAY is not set; scripts/test-windows.sh gives one)";
    return nullptr;
  }
  session = std::make_unique<XSession>();
  // Outside Wine the name is just a label, for there is no display to connect to.
  session->display_ = display.empty() ? "desktop" : display;
  session->scratch_ = FreshDir("xsession");
  return session.get();
}

// The reverse of the POSIX side, where Get calls Start.
XSession* XSession::Start(std::string* why) { return Get(why); }

// Nothing to set: windows of this process appear on the session's desktop anyway.
void XSession::UseInThisProcess() const {}

std::vector<std::string> XSession::Environment(const std::map<std::string, std::string>& extra) const {
  std::vector<std::string> env;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a row of null-ended strings and an empty one ends it, so each step skips one
    // string and its terminator.
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
      const std::string s = Narrow(e);
      bool drop = false;
      // Names are compared without regard to case, as Windows treats them: an extra "PATH"
      // replaces an inherited "Path" instead of standing beside it.
      for (const auto& [k, v] : extra) drop = drop || _strnicmp(s.c_str(), (k + "=").c_str(), k.size() + 1) == 0;
      if (!drop) env.push_back(s);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

std::string XSession::Xdotool(const std::vector<std::string>& args) const {
  // Fails the calling test but lets it run on, with "" as the output.
  ADD_FAILURE() << "xdotool drives X's windows; not on Windows (" << (args.empty() ? "" : args.front()) << ")";
  return "";
}

std::string XSession::WaitForWindow(const std::string& regex, std::chrono::milliseconds limit, pid_t pid) const {
  struct Search {
    std::regex pattern;
    DWORD pid;
    HWND found = nullptr;
  } search{std::regex(regex), static_cast<DWORD>(pid)};
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    search.found = nullptr;
    // The callback captures nothing, as a Windows callback must, and gets its state through the
    // LPARAM. TRUE goes on to the next top-level window, FALSE stops at the first match; a pid of
    // 0 accepts windows of every process.
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          if (!IsWindowVisible(w)) return TRUE;
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (s->pid != 0 && owner != s->pid) return TRUE;
          // A match anywhere in the title is enough; the pattern needs ^ and $ to mean the whole
          // title.
          if (!std::regex_search(TitleOf(w), s->pattern)) return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return NameOf(search.found);
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < until);
  return "";
}

std::string XSession::WindowName(const std::string& window) const { return TitleOf(HandleOf(window)); }

bool XSession::CloseWindow(const std::string& window) const {
  // Only puts the request in the window's queue: true does not mean that the window has closed,
  // and the program may still ask its user first.
  return PostMessageW(HandleOf(window), WM_CLOSE, 0, 0) != 0;
}

bool XSession::WindowSize(const std::string& window, int* width, int* height) const {
  RECT r;
  // On failure width and height keep what the caller had in them.
  if (!GetWindowRect(HandleOf(window), &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void XSession::Click(int x, int y) const {
  MoveTo(x, y);
  // Pressed and released in one call, so the pointer cannot be moved in between and turn the click
  // into a drag.
  Send({Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)});
  std::this_thread::sleep_for(50ms);
}

void XSession::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  if (!window.empty()) {
    // The window made the active one, as a click on it would: with this
    // thread's input joined to the window's, the system takes the request.
    // A program just started (a browser) may take it back: asked again
    // until it holds.
    const HWND w = HandleOf(window);
    const DWORD owner = GetWindowThreadProcessId(w, nullptr), self = GetCurrentThreadId();
    for (int i = 0; i < 30; ++i) {
      // Joining is needed only for a window of another thread, and is undone below only if it
      // succeeded.
      const bool joined = owner != self && AttachThreadInput(self, owner, TRUE);
      SetForegroundWindow(w);
      SetActiveWindow(w);
      if (joined) AttachThreadInput(self, owner, FALSE);
      std::this_thread::sleep_for(100ms);
      // Looked at after the pause, not right after the request, so that a program taking the
      // foreground back is noticed. 30 rounds of 100 ms make about 3 seconds.
      if (GetForegroundWindow() == w) break;
    }
  }
  for (const std::string& k : keys) {
    Chord(k);
    std::this_thread::sleep_for(300ms);
  }
}

void XSession::Type(const std::string& text) const {
  for (wchar_t c : Widen(text)) {
    INPUT down{}, up{};
    down.type = up.type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the character itself travels in wScan, so text does not depend on the
    // keyboard layout. A character beyond the first 65536 is sent as its two UTF-16 halves, one
    // after the other.
    down.ki.wScan = up.ki.wScan = c;
    down.ki.dwFlags = KEYEVENTF_UNICODE;
    up.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    Send({down, up});
    std::this_thread::sleep_for(20ms);
  }
}

void XSession::Drag(int fromX, int fromY, int toX, int toY) const {
  MoveTo(fromX, fromY);
  Send({Mouse(MOUSEEVENTF_LEFTDOWN)});
  const int steps = 8;
  for (int i = 0; i <= steps; ++i) {
    // The first move goes 12 pixels sideways to get past the drag threshold. From (50, 40) to (50,
    // 120) the pointer visits (62, 40), (50, 50), (50, 60) and so on to (50, 120).
    MoveTo(i == 0 ? fromX + 12 : fromX + (toX - fromX) * i / steps, i == 0 ? fromY : fromY + (toY - fromY) * i / steps);
    std::this_thread::sleep_for(120ms);
  }
  // A last small move over the target, then a pause, so that the target has seen the pointer
  // before the button is released.
  MoveTo(toX + 2, toY + 2);
  std::this_thread::sleep_for(200ms);
  Send({Mouse(MOUSEEVENTF_LEFTUP)});
}

bool XSession::CanTakeScreenshots() const { return true; }

bool XSession::Screenshot(const std::string& window, const fs::path& file, int x, int y, int w, int h) const {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (window != "root" && !GetWindowRect(HandleOf(window), &r)) return false;
  // x and y count from the window's corner: a window at (100, 50) with x = 10, y = 20, w = 200, h
  // = 100 gives the screen rectangle from (110, 70) to (310, 170).
  if (w > 0 && h > 0) r = RECT{r.left + x, r.top + y, r.left + x + w, r.top + y + h};
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  // What the screen shows there, whatever window is on top.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  // Four bytes a pixel leave no padding at the end of a row, so the copy below can treat the
  // picture as one run of pixels.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The memory behind bits belongs to the bitmap, so the pixels must be copied out before
  // DeleteObject.
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != 0;
    // GDI may hold drawing calls back in a batch; without the flush the pixels could be read
    // before the copy has reached them.
    GdiFlush();
    // A bitmap cannot be deleted properly while it is selected into a device context, so the old
    // one goes back first.
    SelectObject(memory, old);
  }
  std::vector<unsigned char> rgb;
  if (ok) {
    const auto* bgrx = static_cast<const unsigned char*>(bits);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
      // The bitmap stores blue, green, red and an unused byte, PNG wants red first: 10 20 30 00
      // becomes 30 20 10.
      rgb[i * 3] = bgrx[i * 4 + 2];
      rgb[i * 3 + 1] = bgrx[i * 4 + 1];
      rgb[i * 3 + 2] = bgrx[i * 4];
    }
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Left only now, so that a failed copy releases the bitmap and both device contexts too.
  if (!ok) return false;
  fs::create_directories(file.parent_path());
  // WritePng's stream is closed when it returns, so the size asked for afterwards is that of the
  // finished file.
  return WritePng(file, width, height, rgb) && fs::file_size(file) > 0;
}

// Below the build folder and not in the test world, which main removes after the run.
fs::path ScreenshotDir() { return BuildDir() / "screenshots"; }

}  // namespace qlx::testing
