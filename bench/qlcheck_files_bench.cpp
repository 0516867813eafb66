// qlcheck_files_bench [COUNT] [FOLDER]: many small signed files. Makes COUNT
// (10 000 by default) small signed files, each a few hundred bytes (half of
// them with signer information, half without certificate data), in a
// fresh folder (under /tmp by default), then checks them all with one run of
// qlcheck (the one beside this program), as text and as JSON, and digests
// them with one run of md5sum, output to /dev/null. Prints files per second
// of each and the ratio qlcheck / md5sum, best of three runs over the cached
// files, and removes the folder. qlcheck does more per file than md5sum (it
// reads the tail and the head, writes the certificate data and builds a
// report), so the ratio says how far it is from being bound by the files'
// I/O.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/signedfile/signed_file_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Seconds for one run of `args` with standard output to /dev/null; < 0 on failure.
double TimeRun(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // qlcheck exits 1 for the Attention reports these files get.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return s;
}

double Best(const std::vector<std::string>& args) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const double s = TimeRun(args);
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  if (count <= 0) {
    std::fprintf(stderr, "usage: qlcheck_files_bench [COUNT] [FOLDER]\n");
    return 64;
  }
  const fs::path qlcheck = fs::read_symlink("/proc/self/exe").parent_path() / "qlcheck";
  if (!fs::exists(qlcheck)) {
    std::fprintf(stderr, "qlcheck not found beside this program (%s)\n", qlcheck.c_str());
    return 1;
  }
  const fs::path dir = base / ("qlcheck-files-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);

  std::vector<std::string> names;
  qlx::testing::SignedFileParts parts;
  for (int i = 0; i < count; ++i) {
    parts.original = "Small file number " + std::to_string(i) + ".\r\nA second line of text.\r\n";
    parts.serialNumber = 1000 + static_cast<std::uint32_t>(i);
    // Every other file carries signer information, which each check writes
    // out and reads back.
    parts.certLetter = i % 2 ? 'U' : 'N';
    parts.certData = i % 2 ? qlx::testing::MakeSignerInfoBlock("Signer " + std::to_string(i), "Some Street 1") : "";
    const fs::path p = dir / ("f" + std::to_string(i) + ".txt");
    std::ofstream(p, std::ios::binary) << qlx::testing::MakeSignedFile(parts).bytes;
    names.push_back(p.string());
  }

  std::vector<std::string> md5 = {"md5sum"}, text = {qlcheck.string()}, json = {qlcheck.string(), "--json"};
  md5.insert(md5.end(), names.begin(), names.end());
  text.insert(text.end(), names.begin(), names.end());
  json.insert(json.end(), names.begin(), names.end());
  TimeRun(md5);  // bring the files into the cache
  const double tMd5 = Best(md5), tText = Best(text), tJson = Best(json);
  fs::remove_all(dir);
  if (tMd5 < 0 || tText < 0 || tJson < 0) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  std::printf("%d small signed files (best of 3):\n", count);
  std::printf("  md5sum           %10.0f files/s\n", count / tMd5);
  std::printf("  qlcheck          %10.0f files/s  (%.2f x md5sum's time)\n", count / tText, tText / tMd5);
  std::printf("  qlcheck --json   %10.0f files/s  (%.2f x md5sum's time)\n", count / tJson, tJson / tMd5);
  return 0;
}
