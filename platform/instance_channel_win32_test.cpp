// The channel on Windows: a named pipe per user and session that one
// verifier serves; a second one hands over its path, or asks to be raised;
// a peer that breaks the message's rules is not heard.
#include "platform/utf16_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/instance_channel.h"

namespace qlx::platform {
namespace {

// A pipe name of the test's own, so that a verifier of the machine's user
// is never involved.
std::string TestPipe(const std::string& hint) {
  return "\\\\.\\pipe\\quillseal-verifier-test-" + hint + "-" + std::to_string(GetCurrentProcessId());
}

// The running instance's side on a thread of its own, polling as the
// window's timer does, until it has `count` items or 20 seconds passed.
std::vector<std::string> ReceiveOn(InstanceChannel& running, std::size_t count) {
  std::vector<std::string> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < count && std::chrono::steady_clock::now() < until) {
    for (std::string& path : running.Receive()) got.push_back(std::move(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

TEST(InstanceChannelWindows, TheDefaultNameIsThePipeOfThisUserAndSession) {
  const std::string name = InstanceChannel::DefaultSocketPath();
  EXPECT_EQ(name.rfind("\\\\.\\pipe\\quillseal-verifier-S-1-", 0), 0u) << name;
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_EQ(name.substr(name.rfind('-')), "-" + std::to_string(session)) << name;
}

TEST(InstanceChannelWindows, ASecondInstanceHandsItsFileToTheRunningOne) {
  const std::string pipe = TestPipe("two");
  InstanceChannel running(pipe);
  ASSERT_TRUE(running.Listen());
  EXPECT_TRUE(running.Listen());  // already listening
  EXPECT_TRUE(running.listening());
  EXPECT_TRUE(running.Receive().empty());  // nobody waits: returns at once

  InstanceChannel second(pipe);
  EXPECT_FALSE(second.Listen());
  EXPECT_FALSE(second.listening());

  const std::string odd = "C:\\data\\a file with 'quotes' \xc3\xa9t\xc3\xa9.txt";
  std::vector<std::string> got;
  std::thread server([&] { got = ReceiveOn(running, 4); });
  EXPECT_TRUE(second.Send("C:\\data\\report.txt.sig"));
  EXPECT_TRUE(second.Send(odd));
  // A relative path is made absolute where the second instance was started.
  EXPECT_TRUE(second.Send("relative name.txt"));
  // Without a file the running one is only asked to come to the front.
  EXPECT_TRUE(second.AskToRaise());
  EXPECT_FALSE(second.Send(""));  // an empty path is no path, not a raise
  server.join();
  EXPECT_EQ(got, (std::vector<std::string>{"C:\\data\\report.txt.sig", odd,
                                           FullPath("relative name.txt"), ""}));
}

TEST(InstanceChannelWindows, WithoutARunningInstanceNothingIsSentAndTheNextOneListens) {
  const std::string pipe = TestPipe("gone");
  {
    InstanceChannel first(pipe);
    ASSERT_TRUE(first.Listen());
  }
  InstanceChannel second(pipe);
  EXPECT_FALSE(second.Send("C:\\data\\x"));
  EXPECT_FALSE(second.AskToRaise());
  EXPECT_TRUE(second.Listen());

  // Names that are no pipe of this machine are not used.
  for (const std::string& name : {std::string(), std::string("C:\\temp\\v.sock"),
                                  std::string("\\\\server\\pipe\\quillseal")}) {
    InstanceChannel elsewhere(name);
    EXPECT_FALSE(elsewhere.Listen()) << name;
    EXPECT_FALSE(elsewhere.Send("C:\\data\\x")) << name;
  }
}

// A caller that writes its own bytes to the pipe.
bool RawSend(const std::string& pipe, const std::string& bytes, std::string* answer) {
  win32::Handle h(CreateFileW(win32::Widen(pipe).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr));
  if (!h.valid()) return false;
  DWORD put = 0;
  if (!bytes.empty() && !WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr))
    return false;
  char buf[8];
  DWORD n = 0;
  if (ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) answer->assign(buf, n);
  return true;
}

TEST(InstanceChannelWindows, AMessageAgainstTheRulesIsNotTaken) {
  const std::string pipe = TestPipe("rules");
  InstanceChannel running(pipe);
  ASSERT_TRUE(running.Listen());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a path longer than Windows takes", std::string(32767, 'x') + std::string(1, '\0')},
      {"bytes after the end of the message", std::string("C:\\a\0C:\\b\0", 10)},
      {"no end at all (the running side stops waiting)", "C:\\unfinished"},
  };
  for (const Case& c : cases) {
    std::atomic<bool> done{false};
    std::vector<std::string> got;
    std::thread server([&] {
      while (!done) {
        for (std::string& p : running.Receive()) got.push_back(std::move(p));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    std::string answer;
    RawSend(pipe, c.bytes, &answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
    server.join();
    EXPECT_TRUE(got.empty()) << c.what;
    EXPECT_EQ(answer.find('1'), std::string::npos) << c.what;
  }
  // Still serving after all that.
  InstanceChannel second(pipe);
  std::vector<std::string> got;
  std::thread server([&] { got = ReceiveOn(running, 1); });
  EXPECT_TRUE(second.Send("C:\\data\\after"));
  server.join();
  EXPECT_EQ(got, std::vector<std::string>{"C:\\data\\after"});
}

}  // namespace
}  // namespace qlx::platform
