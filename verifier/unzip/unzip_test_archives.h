// Test helpers: archives made by Info-ZIP zip and Python's zipfile, and the
// small source tree they are made from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qlx::testing {

// The full path of a program on PATH, or "" when it is not installed.
std::string FindTool(const std::string& name);

// Runs a Python script with python3; fails the test with its output when it
// does not succeed.
void RunPython(const std::string& script);

// Runs Info-ZIP zip in `folder` with `args`; fails the test on an error.
void RunZip(const std::filesystem::path& folder, const std::vector<std::string>& args);

// A file's modification time in whole seconds.
std::int64_t MtimeOf(const std::filesystem::path& p);
void SetMtime(const std::filesystem::path& p, std::int64_t seconds);

// The source tree: docs/readme.txt, docs/sub/deep.txt, data.bin (20 kB of
// compressible text), each with a fixed modification time.
struct SourceFile {
  std::string name;
  std::string bytes;
};
const std::vector<SourceFile>& SourceFiles();
inline constexpr std::int64_t kSourceTime = 1234567890;  // even: DOS times keep it exactly
std::filesystem::path MakeSourceTree(const std::string& hint);

// Every regular file below `folder` (names relative to it, "/" between levels).
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

}  // namespace qlx::testing
