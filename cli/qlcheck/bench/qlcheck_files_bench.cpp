// qlcheck_files_bench [COUNT [FOLDER [RUNS]]]: qlcheck on many small signed
// files against md5sum through xargs, on one core and on four.
//
// Makes COUNT (10 001 by default; any number, 100 000 works) signed files of
// 1 to 4 KiB in 100 folders under a fresh folder in FOLDER (the temporary
// folder by default): half with signer information, half without certificate
// data, one name holding a blank and a line feed. After one unmeasured pass
// that puts them in the page cache it times, best of RUNS (3) each:
//
//   one core:   qlcheck -j 1 -r TREE
//               against  find TREE -type f -print0 | xargs -0 md5sum
//   four cores: qlcheck -j 4 -r TREE
//               against  find TREE -type f -print0 | xargs -0 -P 4 -n 500 md5sum
//
// each pinned (sched_setaffinity, as taskset does) to the first one or four
// processors this program may use, both outputs to /dev/null. It prints
// files per second, the ratio qlcheck / md5sum of each pair and whether it
// meets its target (one core at most 1.2, four cores at most 0.8), and
// qlcheck's largest resident size. It removes the folder unless
// QLX_BENCH_KEEP is set (then it prints its path).
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/signedfile/signed_file_writer.h"

namespace {

namespace fs = std::filesystem;

struct Timing {
  double seconds = -1;  // < 0: the run failed
  long maxRssKiB = 0;
};

// The first `n` processors this process may run on; empty when it has fewer.
std::vector<int> FirstCpus(int n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cpus.size()) < n; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  if (static_cast<int>(cpus.size()) < n) cpus.clear();
  return cpus;
}

// One run of `args` on `cpus`, standard output to /dev/null. qlcheck exits
// 1 for the Attention reports these files get: 0 and 1 are success.
Timing Run(const std::vector<std::string>& args, const std::vector<int>& cpus) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);  // nothing of ours is written twice by the child
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  Timing t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.maxRssKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) t.seconds = -1;
  return t;
}

// The tree: COUNT files spread over 100 folders, sizes 1 to 4 KiB.
bool MakeTree(const fs::path& tree, int count) {
  qlx::testing::SignedFileParts parts;
  std::string filler;
  for (int i = 0; filler.size() < 4096; ++i) filler += "Line " + std::to_string(i) + " of a small signed file.\r\n";
  for (int i = 0; i < count; ++i) {
    const fs::path folder = tree / ("d" + std::to_string(i % 100));
    if (i < 100) fs::create_directories(folder);
    // About 1 KiB to 4 KiB with the block (of some 700 to 900 bytes).
    const std::size_t originalSize = 300 + static_cast<std::size_t>(i * 7919 % 3200);
    parts.original = "File " + std::to_string(i) + ".\r\n" + filler.substr(0, originalSize);
    parts.serialNumber = 1000 + static_cast<std::uint32_t>(i);
    parts.certLetter = i % 2 ? 'U' : 'N';
    parts.certData = i % 2 ? qlx::testing::MakeSignerInfoBlock("Signer " + std::to_string(i), "Some Street 1") : "";
    const std::string name = i == 0 ? "a name with a blank\nand a line feed.txt" : "f" + std::to_string(i) + ".txt";
    std::ofstream out(folder / name, std::ios::binary);
    out << qlx::testing::MakeSignedFile(parts).bytes;
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10001;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (count <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: qlcheck_files_bench [COUNT [FOLDER [RUNS]]]\n");
    return 64;
  }
  const fs::path qlcheck = fs::read_symlink("/proc/self/exe").parent_path() / "qlcheck";
  if (!fs::exists(qlcheck)) {
    std::fprintf(stderr, "qlcheck not found beside this program (%s)\n", qlcheck.c_str());
    return 1;
  }
  const std::vector<int> one = FirstCpus(1), four = FirstCpus(4);
  if (one.empty()) {
    std::fprintf(stderr, "no processor to run on\n");
    return 1;
  }
  const fs::path tree = base / ("qlcheck-files-bench-" + std::to_string(getpid()));
  if (!MakeTree(tree, count)) {
    std::fprintf(stderr, "cannot write the files under %s\n", tree.c_str());
    fs::remove_all(tree);
    return 1;
  }

  const std::string t = tree.string(), q = qlcheck.string();
  const std::vector<std::string> md5One = {"sh", "-c", "find \"$1\" -type f -print0 | xargs -0 md5sum", "sh", t};
  const std::vector<std::string> md5Four = {"sh", "-c", "find \"$1\" -type f -print0 | xargs -0 -P 4 -n 500 md5sum",
                                            "sh", t};
  Run(md5One, one);  // the files into the page cache
  struct Pair {
    const char* what;
    std::vector<std::string> ours, peer;
    const std::vector<int>* cpus;
    double target;
  };
  std::vector<Pair> pairs = {{"one core", {q, "-j", "1", "-r", t}, md5One, &one, 1.2}};
  if (!four.empty()) pairs.push_back({"four cores", {q, "-j", "4", "-r", t}, md5Four, &four, 0.8});

  std::printf("%d signed files of 1 to 4 KiB in 100 folders, best of %d runs:\n", count, runs);
  int missed = 0;
  for (const Pair& p : pairs) {
    // Interleaved, so that a drift of the machine's speed meets both.
    Timing ours, peer;
    for (int i = 0; i < runs; ++i) {
      const Timing a = Run(p.ours, *p.cpus), b = Run(p.peer, *p.cpus);
      if (a.seconds < 0 || b.seconds < 0) {
        std::fprintf(stderr, "a run failed (%s)\n", p.what);
        if (!std::getenv("QLX_BENCH_KEEP")) fs::remove_all(tree);
        return 1;
      }
      if (ours.seconds < 0 || a.seconds < ours.seconds) ours.seconds = a.seconds;
      if (peer.seconds < 0 || b.seconds < peer.seconds) peer.seconds = b.seconds;
      ours.maxRssKiB = std::max(ours.maxRssKiB, a.maxRssKiB);
    }
    const double ratio = ours.seconds / peer.seconds;
    std::printf("  %-10s qlcheck %9.0f files/s, md5sum %9.0f files/s: ratio %.2f (target at most %.1f: %s); "
                "qlcheck's max RSS %ld KiB\n",
                p.what, count / ours.seconds, count / peer.seconds, ratio, p.target,
                ratio <= p.target ? "met" : "missed", ours.maxRssKiB);
    missed += ratio <= p.target ? 0 : 1;
  }
  if (four.empty()) std::printf("  four cores: fewer than four processors to run on, not measured\n");
  if (std::getenv("QLX_BENCH_KEEP")) {
    std::printf("files kept in %s\n", tree.c_str());
  } else {
    fs::remove_all(tree);
  }
  return missed == 0 ? 0 : 2;
}
