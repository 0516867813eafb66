// What the screen of the window tests does the same way on every system.
#include "testing/x_session.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "testing/test_world.h"

namespace qlx::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string XSession::Run(const std::vector<std::string>& args) const {
  if (args.empty()) return "";
  std::vector<std::string> a = args;
  // A name without a folder (either separator on Windows) is looked up on the PATH.
  if (a.front().find_first_of(std::string("/") + platform::kSep) == std::string::npos) {
    a.front() = FindOnPath(a.front());
  }
  if (a.front().empty()) return "";
  static int n = 0;
  const fs::path out = scratch_ / ("run" + std::to_string(++n) + ".out");
  ChildProcess p;
  if (!p.Start(a, Environment(), out.string(), (scratch_ / "run.err").string())) return "";
  if (p.Wait(30s) < 0) return "";
  return fs::exists(out) ? ReadFileBytes(out) : "";
}

}  // namespace qlx::testing
