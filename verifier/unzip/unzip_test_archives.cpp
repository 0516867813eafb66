/*
 * Prepares inputs for the unzip tests on POSIX systems: a small source tree with fixed contents
 * and times, and runs of the installed zip and python3. MakeSourceTree writes the list from
 * SourceFiles and then sets the times, while RunZip and RunPython find their program through
 * FindTool. The ASSERT checks return only from the helper they stand in, so a caller goes on after
 * a failure unless it tests for one.
 */
#include "verifier/unzip/unzip_test_archives.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "testing/run_program.h"
#include "testing/test_world.h"

namespace qlx::testing {

// Returns the first executable match, or an empty string. Empty PATH entries are passed over, so
// the current folder is not searched by way of them.
std::string FindTool(const std::string& name) {
  // The system's own first: a version manager's shim may depend on the real HOME.
  std::string path = "/usr/bin:";
  if (const char* p = std::getenv("PATH")) path += p;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t stop = path.find(':', start);
    if (stop == std::string::npos) stop = path.size();
    const std::string candidate = path.substr(start, stop - start) + "/" + name;
    if (stop > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = stop + 1;
  }
  return {};
}

void RunPython(const std::string& script) {
  const std::string python = FindTool("python3");
  ASSERT_FALSE(python.empty()) << "python3 is not installed";
  const auto file = FreshDir("py") / "make.py";
  WriteFileBytes(file, script);
  const ProgramRun run = RunProgram({python, file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

void RunZip(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  const std::string zip = FindTool("zip");
  ASSERT_FALSE(zip.empty()) << "Info-ZIP zip is not installed";
  std::vector<std::string> all{zip};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.folder = folder;
  const ProgramRun run = RunProgram(all, options);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

// lstat reads a link's own time, not its target's; -1 means failure.
std::int64_t MtimeOf(const std::filesystem::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

// Sets access and modification time alike. With flags 0 a link is followed, unlike in MtimeOf.
void SetMtime(const std::filesystem::path& p, std::int64_t seconds) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = seconds;
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0) << p;
}

const std::vector<SourceFile>& SourceFiles() {
  static const std::vector<SourceFile> files = [] {
    std::string data;
    // Stops at the first whole line that reaches 20000 bytes: 774 lines, 20014 bytes.
    for (int i = 0; data.size() < 20000; ++i) data += "line " + std::to_string(i) + " of the data file\n";
    return std::vector<SourceFile>{
        {"docs/readme.txt", "Read me first.\r\nSecond line.\r\n"},
        {"docs/sub/deep.txt", "deep inside\n"},
        {"data.bin", data},
    };
  }();
  return files;
}

std::filesystem::path MakeSourceTree(const std::string& hint) {
  const auto root = FreshDir(hint);
  for (const SourceFile& f : SourceFiles()) {
    WriteFileBytes(root / f.name, f.bytes);
    SetMtime(root / f.name, kSourceTime);
  }
  // Folders last: writing their files changed them.
  SetMtime(root / "docs/sub", kSourceTime);
  SetMtime(root / "docs", kSourceTime);
  return root;
}

std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a file has to be ruled out separately.
    if (e.is_regular_file() && !e.is_symlink()) {
      names.push_back(std::filesystem::relative(e.path(), folder).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qlx::testing
