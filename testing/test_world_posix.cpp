/*
 * Lays out the test world's folders on POSIX and points the environment variables at them, so that
 * code which looks its places up there stays inside the world. The registry and Wine functions are
 * plain stubs.
 */
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "testing/test_world.h"

namespace fs = std::filesystem;

namespace qlx::testing {

std::string WorldRegistryKey() { return ""; }

void UseRegistryRoots(const std::string&) {}

bool UnderWine() { return false; }

bool MakePipe(int fds[2]) { return ::pipe(fds) == 0; }

void PrepareWorld(const fs::path& w) {
  // Makes the folder before its path goes into a variable, so the variable names a place that
  // exists.
  auto sub = [&](const char* name) {
    fs::create_directories(w / name);
    return (w / name).string();
  };
  platform::SetEnvironmentValue("HOME", sub("home"));
  platform::SetEnvironmentValue("XDG_CONFIG_HOME", sub("home/.config"));
  platform::SetEnvironmentValue("XDG_DATA_HOME", sub("home/.local/share"));
  platform::SetEnvironmentValue("XDG_CACHE_HOME", sub("home/.cache"));
  platform::SetEnvironmentValue("XDG_DESKTOP_DIR", sub("home/Desktop"));
  platform::SetEnvironmentValue("QLX_REGISTRY_DIR", sub("registry"));
  platform::SetEnvironmentValue("QLX_WINDOWS_DIR", sub("windows"));
  platform::SetEnvironmentValue("TMPDIR", sub("tmp"));
  platform::SetEnvironmentValue("QLX_MESSAGEBOX_ANSWERS", std::nullopt);
}

}  // namespace qlx::testing
