#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/console.h"

namespace qlx::platform {
namespace {

// A console as standard output, or null for a pipe, a file or nothing.
HANDLE ConsoleOutput() {
  static const HANDLE console = [] {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode) ? h : nullptr;
  }();
  return console;
}

void BinaryStream(int fd) {
  static bool done[3] = {};
  if (fd >= 0 && fd < 3 && !done[fd]) {
    _setmode(fd, _O_BINARY);
    done[fd] = true;
  }
}

std::wstring CommandLineTailOf(const std::wstring& line) {
  std::size_t i = 0;
  // The program's token by the rule CreateProcess itself reads it with: a
  // quoted one to its closing quote, else up to the first blank.
  if (i < line.size() && line[i] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring::npos ? line.size() : close + 1;
  }
  while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return line.substr(i);
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(win32::Narrow(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  return out;
}

std::optional<std::string> CommandLineTail() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return std::string();
  const std::wstring tail = CommandLineTailOf(line);
  return win32::Narrow(tail.data(), tail.size());
}

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

void PrepareStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  BinaryStream(_fileno(stdout));
  BinaryStream(_fileno(stderr));
  SetConsoleOutputCP(CP_UTF8);
}

int WriteStandardOutput(const std::string& text) {
  if (const HANDLE console = ConsoleOutput()) {
    const std::wstring w = win32::Widen(text);
    std::size_t done = 0;
    while (done < w.size()) {
      const DWORD want = w.size() - done > 16384 ? 16384 : static_cast<DWORD>(w.size() - done);
      DWORD wrote = 0;
      if (!WriteConsoleW(console, w.data() + done, want, &wrote, nullptr) || wrote == 0) return EIO;
      done += wrote;
    }
    return 0;
  }
  BinaryStream(_fileno(stdout));
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return 0;
  return errno ? errno : EIO;
}

int FlushStandardOutput() {
  if (ConsoleOutput()) return 0;
  return std::fflush(stdout) == 0 ? 0 : (errno ? errno : EIO);
}

long long ReadStandardInput(void* buffer, std::size_t size) {
  BinaryStream(0);
  const unsigned want = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return _read(0, buffer, want);
}

// The C runtime turns a console's Ctrl+C into SIGINT, on a thread of its own.
void CatchInterrupt(void (*handler)(int)) {
  if (std::signal(SIGINT, handler) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
}

}  // namespace qlx::platform
