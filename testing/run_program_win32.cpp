// Running a program of the build on Windows: CreateProcessW with the
// arguments joined by the Windows rules, standard streams through files.
#include <windows.h>

#include <cwchar>
#include <stdexcept>

#include "platform/process.h"
#include "testing/run_program.h"
#include "testing/test_world.h"

namespace qlx::testing {
namespace {

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

HANDLE Inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return h;
}

// Names compare without case in a Windows environment.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

}  // namespace

std::string BuiltProgram(const std::string& name) { return (BuildDir() / "bin" / (name + ".exe")).string(); }

ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
  const auto dir = FreshDir("run");
  const std::string outFile = (dir / "out").string(), errFile = (dir / "err").string(),
                    inFile = (dir / "in").string();
  WriteFileBytes(inFile, options.input);

  std::map<std::string, std::string, NoCase> env;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
      const std::string entry = Narrow(e);
      const std::size_t eq = entry.find('=', 1);  // "=C:=C:\..." entries start with "="
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [k, v] : options.env) env[k] = v;
  std::wstring envBlock;
  for (const auto& [k, v] : env) envBlock += Widen(k + "=" + v) + L'\0';
  envBlock += L'\0';

  HANDLE in = Inheritable(inFile, false), out = Inheritable(outFile, true), err = Inheritable(errFile, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring line = Widen(platform::JoinCommandLine(args));
  const std::wstring folder = options.folder.empty() ? std::wstring() : options.folder.wstring();
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                      envBlock.data(), folder.empty() ? nullptr : folder.c_str(), &si, &pi);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + args[0] + ": error " + std::to_string(GetLastError()));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ProgramRun run;
  run.exitCode = static_cast<int>(code);
  run.out = ReadFileBytes(outFile);
  run.err = ReadFileBytes(errFile);
  return run;
}

}  // namespace qlx::testing
