/*
 * Starts one private Xvfb server per process and runs helper tools against it. Get launches the
 * server and learns its display number from a file. Environment then puts that number into the
 * variables handed to child processes, and Run starts a tool with them and returns what it wrote.
 * WaitForWindow and Screenshot are built on Run, so a tool that is missing or cannot start shows
 * up there as empty output or an absent picture.
 */
#include "setup/testing/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "testing/test_world.h"

extern char** environ;

namespace qlx::setup::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

XDisplay* XDisplay::Get(std::string* why) {
  static std::unique_ptr<XDisplay> instance;
  static std::string failure;
  // Set before the attempt, so a failed start is not repeated: later calls return null at once
  // with the same stored reason.
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
      failure = "Xvfb is not installed";
    } else {
      auto d = std::make_unique<XDisplay>();
      d->scratch_ = qlx::testing::FreshDir("xvfb");
      const fs::path displayFile = d->scratch_ / "display";
      // With -displayfd 1 the server picks a free display number itself and writes it to standard
      // output, which is redirected to displayFile.
      if (d->server_.Start({xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                           displayFile.string(), (d->scratch_ / "xvfb.err").string())) {
        // Polls for up to about 10 seconds (200 times 50 ms).
        for (int i = 0; i < 200 && d->display_.empty(); ++i) {
          std::this_thread::sleep_for(50ms);
          std::string got;
          try {
            got = qlx::testing::ReadFileBytes(displayFile);
          } catch (...) {
          }
          // The trailing newline shows the number is complete; "99\n" becomes ":99", while a
          // partly written "9" is read again on the next round.
          if (!got.empty() && got.back() == '\n') d->display_ = ":" + got.substr(0, got.size() - 1);
        }
      }
      if (d->display_.empty()) failure = "Xvfb did not start";
      else instance = std::move(d);
    }
  }
  if (!instance && why) *why = failure;
  return instance.get();
}

std::vector<std::string> XDisplay::Environment(const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  env.erase("WAYLAND_DISPLAY");
  env.erase("QLX_MESSAGEBOX_ANSWERS");
  env["DISPLAY"] = display_;
  env["GSETTINGS_BACKEND"] = "memory";
  env["NO_AT_BRIDGE"] = "1";
  // Applied last, so a caller's value replaces an inherited one or even the settings above.
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::string XDisplay::Run(const std::vector<std::string>& args) const {
  std::vector<std::string> a = args;
  const std::string tool = FindOnPath(a.front());
  if (tool.empty()) return "";
  a.front() = tool;
  const fs::path out = qlx::testing::FreshDir("xtool") / "out";
  Child child;
  if (!child.Start(a, Environment(), out.string(), "")) return "";
  // Only a negative result discards the output; a tool's nonzero exit code does not.
  if (child.Wait(30s) < 0) return "";
  try {
    return qlx::testing::ReadFileBytes(out);
  } catch (...) {
    return "";
  }
}

std::string XDisplay::WaitForWindow(const std::string& regex, std::chrono::milliseconds limit, pid_t pid) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Searches at least once, even with a zero limit.
  do {
    std::vector<std::string> args = {"xdotool", "search", "--onlyvisible"};
    if (pid > 0) args.insert(args.end(), {"--pid", std::to_string(pid)});
    args.insert(args.end(), {"--name", regex});
    const std::string found = Run(args);
    // Several matches come one per line; only the first is returned.
    if (!found.empty()) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < until);
  return "";
}

bool XDisplay::Screenshot(const fs::path& png, int x, int y, int w, int h) const {
  if (FindOnPath("import").empty()) return false;
  fs::create_directories(png.parent_path());
  std::vector<std::string> args = {"import", "-window", "root"};
  // Without a positive width and height the whole screen is taken; 200, 100 at 10, 20 gives
  // "200x100+10+20".
  if (w > 0 && h > 0)
    args.insert(args.end(), {"-crop", std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                          std::to_string(y)});
  args.push_back(png.string());
  Run(args);
  return fs::exists(png);
}

fs::path ScreenshotDir() { return qlx::testing::BuildDir() / "screenshots"; }

}  // namespace qlx::setup::testing
