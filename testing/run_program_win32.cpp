// Running a program of the build on Windows: CreateProcessW with the
// arguments joined by the Windows rules, standard streams through files.
#include <windows.h>

#include <cwchar>
#include <stdexcept>

#include "platform/process.h"
#include "platform/utf16_win32.h"
#include "testing/run_program.h"
#include "testing/running_program_win32.h"
#include "testing/test_world.h"

namespace qlx::testing {
namespace {

using platform::win32::Narrow;
using platform::win32::Widen;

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

RunningProgram::RunningProgram(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  if (!CreatePipe(&read, &write_, &inherit, 0)) return;
  SetHandleInformation(write_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring line = PathOfUtf8("\"" + path + "\"").wstring();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_)) pi_ = {};
  CloseHandle(read);
}

RunningProgram::~RunningProgram() {
  if (pi_.hProcess) {
    TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 30000);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  if (write_) CloseHandle(write_);
}

bool RunningProgram::Running() const { return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 1000) == WAIT_TIMEOUT; }

}  // namespace qlx::testing
