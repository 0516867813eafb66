// Small helpers shared by the action tests: an environment variable set for
// one scope, a desktop without any installed applications, a program that
// records the arguments it was started with, and a bounded wait for its file.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "testing/test_world.h"

namespace qlx::testing {

// No system-wide applications, MIME types or $BROWSER: only what a test
// registers itself can be found.
struct BareDesktop {
  std::filesystem::path empty = FreshDir("bare-desktop");
  ScopedEnv dataDirs{"XDG_DATA_DIRS", empty.c_str()};
  ScopedEnv configDirs{"XDG_CONFIG_DIRS", empty.c_str()};
  ScopedEnv browser{"BROWSER", nullptr};
};

// An executable shell script at `script` that writes each argument on its
// own line into `record` (atomically, so a reader never sees half of it).
inline void WriteRecordingScript(const std::filesystem::path& script, const std::filesystem::path& record) {
  WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part' && /bin/mv '" +
                             record.string() + ".part' '" + record.string() + "'\nexit 0\n");
  ::chmod(script.c_str(), 0755);
}

// The recorded arguments once the file appears; "" after 20 seconds.
inline std::string WaitForRecord(const std::filesystem::path& record) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(record)) return ReadFileBytes(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

// HKCR: `ext` is of class `cls`, whose open command is `command`.
inline bool RegisterAssociation(const std::string& ext, const std::string& cls, const std::string& command) {
  using platform::Registry;
  using platform::RootKey;
  return Registry::CreateKey(RootKey::HKCR, ext) && Registry::SetString(RootKey::HKCR, ext, "", cls) &&
         Registry::CreateKey(RootKey::HKCR, cls + "\\shell\\open\\command") &&
         Registry::SetString(RootKey::HKCR, cls + "\\shell\\open\\command", "", command);
}

}  // namespace qlx::testing
