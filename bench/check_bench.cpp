// check_bench BUILD_DIR [SIZE_MIB [FOLDER [RUNS]]]: times whole checks by
// BUILD_DIR/bin/qlcheck against md5sum in the same run. It writes signed
// files of about SIZE_MIB MiB (512 by default) into FOLDER (/tmp), signed
// with the test signer: a binary-mode file and a text-mode file of lines of
// words, and a text-mode file of real prose with CR LF lines. After one
// unmeasured pass (page cache warm) it runs RUNS rounds (5); each round
// times, per row, the peer command and then ours:
//   qlcheck FILE                 against  md5sum FILE
//   qlcheck --original OUT FILE  against  md5sum FILE && cp FILE OUT
// and prints the medians of both throughputs and of the per-round ratios
// our time / peer time (lower is faster; min and max beside) with a line per
// target saying whether it is met. qlcheck runs with HOME, the registry and
// the temporary folder in a folder of its own under FOLDER, so the user's
// own Trusted List and settings are never read or written. Exit status 0 when
// every target is met, 1 when not, 2 when a run failed.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "testing/signedfile/signed_file_writer.h"

extern char** environ;

namespace {

// Runs argv with stdout and stderr on /dev/null; returns the seconds it took
// and its exit status.
struct Timed {
  double seconds;
  int status;
};

Timed Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return {s, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: check_bench BUILD_DIR [SIZE_MIB [FOLDER [RUNS]]]\n");
    return 2;
  }
  const std::string qlcheck = std::filesystem::absolute(std::string(argv[1]) + "/bin/qlcheck").string();
  const long long mib = argc > 2 ? std::atoll(argv[2]) : 512;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  if (access(qlcheck.c_str(), X_OK) != 0 || mib < 1 || runs < 1) {
    std::fprintf(stderr, "no program %s, or a bad size or count\n", qlcheck.c_str());
    return 2;
  }
  const std::string prose = qlx::bench::ProsePattern();
  if (prose.empty()) {
    std::fprintf(stderr, "cannot read %s\n", qlx::bench::kProseSource);
    return 2;
  }

  std::string tmpl = folder + "/qlx-check-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "cannot make a folder in %s\n", folder.c_str());
    return 2;
  }
  const std::filesystem::path dir = tmpl;
  for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "registry", "windows", "tmp"}) {
    std::filesystem::create_directories(dir / sub);
  }
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "home/.cache").c_str(), 1);
  setenv("QLX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  setenv("QLX_WINDOWS_DIR", (dir / "windows").c_str(), 1);
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);

  const std::string words = qlx::bench::WordsPattern();
  const struct {
    const char* name;
    std::string file;
    const std::string& pattern;
    char type;
  } files[] = {{"binary", (dir / "words-binary.txt").string(), words, 'A'},
               {"text", (dir / "words-text.txt").string(), words, 'T'},
               {"prose text", (dir / "prose-text.txt").string(), prose, 'T'}};
  std::int64_t sizes[3];
  for (int i = 0; i < 3; ++i) {
    qlx::testing::SignedFileParts parts;
    parts.typeLetter = files[i].type;
    const std::int64_t repeats = (mib << 20) / static_cast<std::int64_t>(files[i].pattern.size());
    std::printf("making %s file %s\n", files[i].name, files[i].file.c_str());
    sizes[i] = qlx::testing::WritePatternSignedFile(files[i].file, files[i].pattern, repeats, parts);
    if (sizes[i] < 0) {
      std::fprintf(stderr, "cannot write %s\n", files[i].file.c_str());
      std::filesystem::remove_all(dir);
      return 2;
    }
  }

  const std::string out = (dir / "original.out").string();
  struct Row {
    std::string label;
    int file;
    std::vector<std::string> peer, ours;
    double target;
    std::vector<double> peerSeconds, ourSeconds, ratio;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back({std::string("check ") + files[i].name, i, {"md5sum", files[i].file}, {qlcheck, files[i].file},
                    files[i].type == 'T' ? 1.15 : 1.05, {}, {}, {}});
  }
  for (int i = 0; i < 2; ++i) {
    rows.push_back({std::string("--original ") + files[i].name,
                    i,
                    {"/bin/sh", "-c", "md5sum " + Quoted(files[i].file) + " && cp " + Quoted(files[i].file) + " " +
                                          Quoted(out)},
                    {qlcheck, "--original", out, files[i].file},
                    1.1,
                    {},
                    {},
                    {}});
  }

  bool failed = false;
  for (int run = 0; run <= runs && !failed; ++run) {  // run 0 warms the cache and is not counted
    for (Row& row : rows) {
      const Timed peer = Run(row.peer);
      std::filesystem::remove(out);
      const Timed ours = Run(row.ours);
      std::filesystem::remove(out);
      // 0 trusted, 1 attention (the test signer is on no Trusted List); 2
      // would be a warning such as a digest that does not match.
      if (peer.status != 0 || ours.status < 0 || ours.status > 1) {
        std::fprintf(stderr, "%s: peer exit %d, qlcheck exit %d\n", row.label.c_str(), peer.status, ours.status);
        failed = true;
        break;
      }
      if (run == 0) continue;
      row.peerSeconds.push_back(peer.seconds);
      row.ourSeconds.push_back(ours.seconds);
      row.ratio.push_back(ours.seconds / peer.seconds);
    }
  }
  std::filesystem::remove_all(dir);
  if (failed) return 2;

  std::printf("%d runs, page cache warm; medians, ratio = our time / peer time (min-max)\n", runs);
  bool allMet = true;
  for (const Row& row : rows) {
    const double m = static_cast<double>(sizes[row.file]) / (1 << 20);
    const double ratio = Median(row.ratio);
    const bool met = ratio <= row.target;
    allMet = allMet && met;
    std::printf("%-20s peer %7.1f MiB/s  ours %7.1f MiB/s  ratio %.3f (%.3f-%.3f)  target <= %.2f %s\n",
                row.label.c_str(), m / Median(row.peerSeconds), m / Median(row.ourSeconds), ratio,
                *std::min_element(row.ratio.begin(), row.ratio.end()),
                *std::max_element(row.ratio.begin(), row.ratio.end()), row.target, met ? "met" : "NOT MET");
  }
  return allMet ? 0 : 1;
}
