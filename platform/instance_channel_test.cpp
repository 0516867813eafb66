// The channel between a running verifier and a second one started with a
// file: one listens, the other hands over its path, also across processes;
// a socket left behind is replaced; another display gets a channel of its own.
#include "platform/instance_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;
using qlx::testing::ScopedEnv;

// A socket's path must fit in about a hundred bytes.
std::string SocketIn(const std::string& hint) {
  const std::string path = (FreshDir(hint) / "v.sock").string();
  EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path)) << path;
  return path;
}

// The running instance's side on a thread of its own: it takes paths as its
// window would, whenever the socket is readable, until it has `count`.
std::vector<std::string> ReceiveOn(InstanceChannel& running, std::size_t count) {
  std::vector<std::string> got;
  while (got.size() < count) {
    struct pollfd p{running.fd(), POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;  // nothing for 20 seconds: the test fails below
    for (std::string& path : running.Receive()) got.push_back(std::move(path));
  }
  return got;
}

TEST(InstanceChannel, ASecondInstanceHandsItsFileToTheRunningOne) {
  const std::string socket = SocketIn("two");
  InstanceChannel running(socket);
  ASSERT_TRUE(running.Listen());
  EXPECT_TRUE(running.Listen());  // already listening
  EXPECT_TRUE(fs::exists(socket));
  EXPECT_TRUE(running.Receive().empty());  // nobody waits: returns at once

  InstanceChannel second(socket);
  EXPECT_FALSE(second.Listen());
  EXPECT_EQ(second.fd(), -1);

  const std::string odd = "/data/a file\nwith a line break and 'quotes' \"too\".txt";
  const std::string cwd = CurrentFolder();
  std::vector<std::string> got;
  std::thread server([&] { got = ReceiveOn(running, 4); });
  EXPECT_TRUE(second.Send("/data/report.txt.sig"));
  EXPECT_TRUE(second.Send(odd));
  // A relative path is made absolute where the second instance was started.
  EXPECT_TRUE(second.Send("relative name.txt"));
  // Without a file the running one is only asked to come to the front.
  EXPECT_TRUE(second.AskToRaise());
  EXPECT_FALSE(second.Send(""));  // an empty path is no path, not a raise
  server.join();
  EXPECT_EQ(got, (std::vector<std::string>{"/data/report.txt.sig", odd, cwd + "/relative name.txt", ""}));
}

TEST(InstanceChannel, WithoutARunningInstanceNothingIsSentAndTheNextOneListens) {
  const std::string socket = SocketIn("gone");
  {
    InstanceChannel first(socket);
    ASSERT_TRUE(first.Listen());
  }
  EXPECT_FALSE(fs::exists(socket));  // removed by the one that listened
  InstanceChannel second(socket);
  EXPECT_FALSE(second.Send("/data/x"));
  EXPECT_FALSE(second.AskToRaise());
  EXPECT_TRUE(second.Listen());

  // A socket left behind by an instance that died (bound, nobody listening)
  // is replaced by the next one to start.
  const std::string stale = SocketIn("stale");
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, stale.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
  }
  ASSERT_TRUE(fs::exists(stale));
  InstanceChannel third(stale);
  EXPECT_FALSE(third.Send("/data/x"));
  ASSERT_TRUE(third.Listen());
  InstanceChannel fourth(stale);
  std::vector<std::string> got;
  std::thread server([&] { got = ReceiveOn(third, 1); });
  EXPECT_TRUE(fourth.Send("/data/after"));
  server.join();
  EXPECT_EQ(got, std::vector<std::string>{"/data/after"});

  // No place for a socket: nothing listens, nothing is sent.
  InstanceChannel nowhere("");
  EXPECT_FALSE(nowhere.Listen());
  EXPECT_FALSE(nowhere.Send("/data/x"));
  InstanceChannel tooLong("/tmp/" + std::string(200, 'x'));
  EXPECT_FALSE(tooLong.Listen());
}

TEST(InstanceChannel, AnotherProcessHandsItsFileOver) {
  const std::string socket = SocketIn("process");
  InstanceChannel running(socket);
  ASSERT_TRUE(running.Listen());
  const pid_t child = ::fork();
  if (child == 0) {
    // A second verifier: it cannot listen, so it sends and ends.
    InstanceChannel second(socket);
    const bool ok = !second.Listen() && second.Send("/from/the/second/process");
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  const std::vector<std::string> got = ReceiveOn(running, 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, std::vector<std::string>{"/from/the/second/process"});
}

TEST(InstanceChannel, TheSocketIsPerUserAndDisplay) {
  const fs::path runtime = FreshDir("runtime");
  ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-1");
  {
    ScopedEnv display("DISPLAY", ":0");
    EXPECT_EQ(InstanceChannel::DefaultSocketPath(), runtime.string() + "/quillseal-verifier-_0.sock");
  }
  {
    ScopedEnv display("DISPLAY", "host:10.0");
    EXPECT_EQ(InstanceChannel::DefaultSocketPath(), runtime.string() + "/quillseal-verifier-host_10.0.sock");
  }
  {
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_EQ(InstanceChannel::DefaultSocketPath(), runtime.string() + "/quillseal-verifier-wayland-1.sock");
  }
  // Without a runtime folder: a folder of the user's own, closed to others.
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmp("TMPDIR", FreshDir("tmp").c_str());
  const std::string path = InstanceChannel::DefaultSocketPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind(SystemTempFolder() + "quillseal-verifier-" + std::to_string(::geteuid()) + "/", 0), 0u)
      << path;
  struct stat st{};
  ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder of that name that others may enter is not used.
  ::chmod(fs::path(path).parent_path().c_str(), 0755);
  EXPECT_EQ(InstanceChannel::DefaultSocketPath(), "");
}

}  // namespace
}  // namespace qlx::platform
