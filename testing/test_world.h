// A private temporary world for one test process: its own HOME, XDG folders,
// registry folder, Windows folder and temporary folder, so that running the
// suite never reads or changes the real user's files and settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qlx::testing {

// The root of this process's world (created before the first test runs).
const std::filesystem::path& WorldRoot();

// A fresh, empty folder inside the world, unique to the caller.
std::filesystem::path FreshDir(const std::string& hint);

// The reference folder of independently signed files, when present.
// Tests that need it call GTEST_SKIP() with a clear message otherwise.
std::optional<std::filesystem::path> ReferenceDir();

// The build folder (for screenshots and other artefacts a person looks at).
std::filesystem::path BuildDir();

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& p);
// Writes bytes to a file, creating its folders.
void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes);

// Sets an environment variable (a null value unsets it) for the scope and
// puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace qlx::testing
