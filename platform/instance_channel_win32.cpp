#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/instance_channel.h"
#include "platform/paths.h"

namespace qlx::platform {
namespace {

// How long one side waits for the other, so that a stalled peer never holds
// the running verifier's window (or the second one) for long.
constexpr DWORD kReadTimeoutMs = 1000;
constexpr DWORD kAnswerTimeoutMs = 5000;
constexpr DWORD kBusyWaitMs = 2000;

// The user of this process: its SID, copied out of the token.
std::vector<unsigned char> SidOfToken(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buf(size);
  if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  std::vector<unsigned char> out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

std::vector<unsigned char> SidOfProcess(DWORD pid) {
  win32::Handle process(pid == GetCurrentProcessId() ? nullptr
                                                     : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (pid != GetCurrentProcessId() && !process.valid()) return {};
  HANDLE token = nullptr;
  if (!OpenProcessToken(process.valid() ? process.get() : GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  win32::Handle owned(token);
  return SidOfToken(token);
}

const std::vector<unsigned char>& OwnSid() {
  static const std::vector<unsigned char> sid = SidOfProcess(GetCurrentProcessId());
  return sid;
}

bool SameUserAsUs(DWORD pid) {
  const std::vector<unsigned char> theirs = SidOfProcess(pid);
  return !theirs.empty() && !OwnSid().empty() && EqualSid(const_cast<unsigned char*>(theirs.data()),
                                                          const_cast<unsigned char*>(OwnSid().data()));
}

// An overlapped read or write finished within `ms`; the transfer cancelled
// otherwise.
bool Finish(HANDLE h, OVERLAPPED* ov, BOOL started, DWORD ms, DWORD* done) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  if (WaitForSingleObject(ov->hEvent, ms) != WAIT_OBJECT_0) {
    CancelIoEx(h, ov);
    GetOverlappedResult(h, ov, done, TRUE);
    return false;
  }
  return GetOverlappedResult(h, ov, done, FALSE) != 0;
}

bool WriteAllWithin(HANDLE h, const std::string& bytes, DWORD ms) {
  win32::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD put = 0;
    const BOOL ok = WriteFile(h, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &put, &ov);
    if (!Finish(h, &ov, ok, ms, &put) || put == 0) return false;
    at += put;
  }
  return true;
}

// Reads until a NUL: the bytes before it, at most `limit` of them.
bool ReadMessage(HANDLE h, std::size_t limit, DWORD ms, std::string* out) {
  win32::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return false;
  std::string got;
  char buf[4096];
  for (;;) {
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD n = 0;
    const BOOL ok = ReadFile(h, buf, sizeof buf, &n, &ov);
    if (!Finish(h, &ov, ok, ms, &n) || n == 0) return false;
    got.append(buf, n);
    if (const std::size_t nul = got.find('\0'); nul != std::string::npos) {
      if (nul + 1 != got.size() || nul > limit) return false;  // one message, nothing after it
      got.resize(nul);
      *out = std::move(got);
      return true;
    }
    if (got.size() > limit) return false;
  }
}

// Until the caller closed its end, whatever it still sends read and
// dropped, for `ms` at most: a disconnect while the caller still has the
// pipe open would drop our answer, and under Wine its late close can end
// the next caller's connection.
void WaitForClose(HANDLE h, DWORD ms) {
  win32::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return;
  const ULONGLONG until = GetTickCount64() + ms;
  char buf[4096];
  for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD n = 0;
    const BOOL ok = ReadFile(h, buf, sizeof buf, &n, &ov);
    if (!Finish(h, &ov, ok, static_cast<DWORD>(until - now), &n) || n == 0) return;
  }
}

// A security descriptor whose DACL lets the user of this process alone use
// the pipe.
struct OwnerOnly {
  SECURITY_DESCRIPTOR sd{};
  std::vector<unsigned char> acl;
  SECURITY_ATTRIBUTES sa{};
  bool Make() {
    const std::vector<unsigned char>& sid = OwnSid();
    if (sid.empty()) return false;
    acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
    auto* a = reinterpret_cast<ACL*>(acl.data());
    if (!InitializeAcl(a, static_cast<DWORD>(acl.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(a, ACL_REVISION, GENERIC_ALL, const_cast<unsigned char*>(sid.data())) ||
        !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) || !SetSecurityDescriptorDacl(&sd, TRUE, a, FALSE))
      return false;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = &sd;
    sa.bInheritHandle = FALSE;
    return true;
  }
};

// The pipe's one instance. The first instance only: while a verifier
// listens, nobody else (of this user or another) can serve this name.
HANDLE MakePipe(const std::string& name) {
  OwnerOnly security;
  if (!security.Make()) return INVALID_HANDLE_VALUE;
  return CreateNamedPipeW(win32::Widen(name).c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 65536,
                          0, &security.sa);
}

bool PipeName(const std::string& path) { return path.rfind("\\\\.\\pipe\\", 0) == 0 && path.size() < 256; }

}  // namespace

std::string InstanceChannel::DefaultSocketPath() {
  const std::vector<unsigned char>& sid = OwnSid();
  if (sid.empty()) return "";
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(const_cast<unsigned char*>(sid.data()), &text)) return "";
  const std::string sidText = win32::Narrow(text);
  LocalFree(text);
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return "\\\\.\\pipe\\quillseal-verifier-" + sidText + "-" + std::to_string(session);
}

InstanceChannel::InstanceChannel(std::string socketPath) : path_(std::move(socketPath)) {}

InstanceChannel::~InstanceChannel() {
  if (pipe_) {
    CancelIo(static_cast<HANDLE>(pipe_));
    if (overlapped_ && armed_ && !connected_) {  // the cancelled wait ends before its OVERLAPPED goes
      DWORD n = 0;
      GetOverlappedResult(static_cast<HANDLE>(pipe_), static_cast<OVERLAPPED*>(overlapped_), &n, TRUE);
    }
    CloseHandle(static_cast<HANDLE>(pipe_));
  }
  if (connectEvent_) CloseHandle(static_cast<HANDLE>(connectEvent_));
  delete static_cast<OVERLAPPED*>(overlapped_);
}

bool InstanceChannel::Listen() {
  if (pipe_) return true;
  if (!PipeName(path_)) return false;
  const HANDLE p = MakePipe(path_);
  if (p == INVALID_HANDLE_VALUE) return false;
  const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!e) {
    CloseHandle(p);
    return false;
  }
  pipe_ = p;
  connectEvent_ = e;
  overlapped_ = new OVERLAPPED{};
  connected_ = armed_ = false;  // Receive() waits for the first caller
  return true;
}

std::vector<std::string> InstanceChannel::Receive() {
  std::vector<std::string> got;
  if (!pipe_) return got;
  const HANDLE p = static_cast<HANDLE>(pipe_);
  const HANDLE event = static_cast<HANDLE>(connectEvent_);
  auto* ov = static_cast<OVERLAPPED*>(overlapped_);
  // A bounded number of callers per call, so that a flood of them cannot
  // hold the window.
  for (int served = 0; served < 64; ++served) {
    if (!connected_) {
      if (!armed_) {
        // Waiting for the next caller. A caller that came and went already
        // (ERROR_NO_DATA) is dropped and the pipe armed again.
        for (int attempt = 0; attempt < 4 && !armed_; ++attempt) {
          ResetEvent(event);
          *ov = OVERLAPPED{};
          ov->hEvent = event;
          if (ConnectNamedPipe(p, ov)) {
            armed_ = connected_ = true;
          } else {
            const DWORD err = GetLastError();
            if (err == ERROR_PIPE_CONNECTED) {
              armed_ = connected_ = true;
            } else if (err == ERROR_IO_PENDING) {
              armed_ = true;
            } else if (err == ERROR_NO_DATA) {
              DisconnectNamedPipe(p);
            } else {
              break;
            }
          }
        }
        if (!armed_) break;  // the next call tries again
      }
      if (!connected_) {
        if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0) break;  // nobody waits
        DWORD n = 0;
        connected_ = GetOverlappedResult(p, ov, &n, FALSE) != 0;
        if (!connected_) {
          // The wait itself ended (its thread went, say): waiting anew,
          // without cutting off a caller that may have come meanwhile.
          armed_ = false;
          continue;
        }
      }
    }
    if (connected_) {
      ULONG client = 0;
      std::string path;
      if (GetNamedPipeClientProcessId(p, &client) && SameUserAsUs(client) &&
          ReadMessage(p, kMaxPath, kReadTimeoutMs, &path)) {
        WriteAllWithin(p, std::string("1", 2), kReadTimeoutMs);
        got.push_back(std::move(path));
      } else {
        // Told so, the caller closes; it is not left waiting for the
        // disconnect.
        WriteAllWithin(p, std::string("0", 2), kReadTimeoutMs);
      }
      WaitForClose(p, kReadTimeoutMs);
    }
    DisconnectNamedPipe(p);
    connected_ = armed_ = false;
  }
  return got;
}

bool InstanceChannel::Send(const std::string& path) const {
  if (path.empty()) return false;
  const std::string full = FullPath(path);
  if (full.empty() || full.size() > kMaxPath || full.find('\0') != std::string::npos) return false;
  return Deliver(full);
}

bool InstanceChannel::AskToRaise() const { return Deliver(""); }

bool InstanceChannel::Deliver(const std::string& message) const {
  if (!PipeName(path_)) return false;
  const std::wstring name = win32::Widen(path_);
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 2 && h == INVALID_HANDLE_VALUE; ++attempt) {
    // Identification only: the running side may learn who we are, never
    // act as us.
    h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (h == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), kBusyWaitMs)))
      break;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  win32::Handle pipe(h);
  // Only a verifier of the same user may have our path.
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(h, &server) || !SameUserAsUs(server)) return false;
  std::string answer;
  return WriteAllWithin(h, message + std::string(1, '\0'), kAnswerTimeoutMs) &&
         ReadMessage(h, 1, kAnswerTimeoutMs, &answer) && answer == "1";
}

}  // namespace qlx::platform
