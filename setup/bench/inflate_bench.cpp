// inflate_bench ARCHIVE DEST
//   Extracts ARCHIVE with ExtractArchive into DEST and, in the same run, with
//   Info-ZIP "unzip -o -qq" into DEST.unzip, first into empty folders and
//   then over the trees already there (an upgrade); prints the times (best
//   of three alternating runs) and both ratios, and checks that the trees
//   agree.
// inflate_bench
//   First makes a deflated archive of about 256 MiB of mixed text and binary
//   members under the temporary folder, measures it as above, and deletes
//   everything afterwards.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "setup/zip/ziparchive.h"

// POSIX leaves this declaration to the program; posix_spawnp needs it to pass the environment on.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Measured on the compressed archive, not on the members that go into it.
constexpr std::uintmax_t kTargetArchiveSize = 256ull << 20;
constexpr int kRuns = 3;

// Returns the program's exit code, or -1 when it could not be started or waited for, or ended by a
// signal. No shell is involved, so paths need no quoting.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which outlive the call; the cast only serves the
  // signature of posix_spawnp.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- the generated archive

void WriteText(const fs::path& p, std::size_t size, std::mt19937_64& rng) {
  static const char* const words[] = {
      "signature", "verifier", "notary",  "certificate", "trusted", "list",  "archive", "member",
      "digest",    "window",   "install", "folder",      "the",     "a",     "of",      "to",
      "and",       "file",     "key",     "period",      "valid",   "from",  "until",   "setup"};
  std::string s;
  s.reserve(size + 64);
  while (s.size() < size) {
    // One draw picks the word, whether a number follows it (one in 7) and whether the line ends
    // (about one in 13).
    const unsigned r = static_cast<unsigned>(rng());
    s += words[r % 24];
    if (r % 7 == 0) s += std::to_string(rng() % 100000);
    s += (r >> 8) % 13 == 0 ? "\r\n" : " ";
  }
  s.resize(size);
  std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Binary members of several kinds: tables of slowly growing integers,
// records with repeated fields, runs, and stretches of random bytes.
void WriteBinary(const fs::path& p, std::size_t size, std::mt19937_64& rng) {
  std::string s;
  // The largest blocks below are 4096 bytes (1024 x 4 and 512 x 8), so the last one fits without a
  // reallocation before the cut to `size`.
  s.reserve(size + 4096);
  std::uint32_t counter = static_cast<std::uint32_t>(rng());
  while (s.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 1024; ++i) {
          // Steps of 0 to 15 leave the upper bytes mostly unchanged from one integer to the next.
          counter += static_cast<std::uint32_t>(rng() % 16);
          s.append(reinterpret_cast<const char*>(&counter), 4);
        }
        break;
      case 1:
        for (int i = 0; i < 128; ++i) {
          const std::uint64_t id = rng() % 50;
          s.append(reinterpret_cast<const char*>(&id), 8);
          // The explicit length takes in the two zero bytes, at which a plain C string would end.
          s.append("RECORD\0\0", 8);
          const std::uint64_t value = rng();
          s.append(reinterpret_cast<const char*>(&value), 8);
        }
        break;
      case 2:
        // A run may have length 0; the loop then just draws again.
        s.append(static_cast<std::size_t>(rng() % 3000), static_cast<char>(rng() % 3 == 0 ? 0xFF : 0));
        break;
      default:
        for (int i = 0; i < 512; ++i) {
          const std::uint64_t v = rng();
          s.append(reinterpret_cast<const char*>(&v), 8);
        }
        break;
    }
  }
  s.resize(size);
  std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Grows the archive batch by batch (Info-ZIP zip -6) until it has reached
// the target size.
bool MakeArchive(const fs::path& work, const fs::path& archive) {
  // The fixed seed gives the same member contents each time, so that results can be compared
  // between runs.
  std::mt19937_64 rng(20240601);
  for (int batch = 0;; ++batch) {
    std::error_code ec;
    // Tested before each batch, so the archive ends up past the target by up to one compressed
    // batch.
    if (fs::exists(archive) && fs::file_size(archive, ec) >= kTargetArchiveSize) break;
    const fs::path content = work / "content";
    const fs::path folder = content / ("batch" + std::to_string(batch));
    fs::create_directories(folder / "docs");
    fs::create_directories(folder / "bin" / "data");
    std::size_t made = 0;
    // Members of 4 KiB to just over 6 MiB, text and binary in turn, until the batch holds at least
    // 64 MiB uncompressed.
    for (int i = 0; made < (64u << 20); ++i) {
      const std::size_t size = 4096 + static_cast<std::size_t>(rng() % (6u << 20));
      if (i % 2 == 0)
        WriteText(folder / "docs" / ("text" + std::to_string(i) + ".txt"), size, rng);
      else
        WriteBinary(folder / "bin" / "data" / ("data" + std::to_string(i) + ".bin"), size, rng);
      made += size;
    }
    const std::string cd = content.string();
    // The change of folder makes the stored names relative, such as "batch0/docs/text0.txt"; -g
    // appends to the archive, and the batch number keeps names from replacing earlier ones.
    const std::string cmd = "cd '" + cd + "' && zip -q -r -6 -g '" + archive.string() + "' batch" +
                            std::to_string(batch);
    if (std::system(cmd.c_str()) != 0) return false;
    // Only one batch at a time takes up disk space uncompressed.
    fs::remove_all(content);
  }
  return true;
}

// ---- measuring

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Walks `a` and looks up each entry in `b`; entries that only `b` has are not noticed. The counts
// are complete only when it returns true.
bool SameTrees(const fs::path& a, const fs::path& b, std::uintmax_t* bytes, int* files) {
  *bytes = 0;
  *files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    const fs::path other = b / fs::relative(entry.path(), a);
    if (entry.is_directory()) {
      if (!fs::is_directory(other)) return false;
      continue;
    }
    if (!fs::is_regular_file(other) || fs::file_size(other) != entry.file_size()) return false;
    std::ifstream x(entry.path(), std::ios::binary), y(other, std::ios::binary);
    std::vector<char> bx(1 << 20), by(1 << 20);
    // The last, short read puts the streams in a failed state, but its bytes are still compared in
    // the same pass through gcount.
    while (x && y) {
      x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
      y.read(by.data(), static_cast<std::streamsize>(by.size()));
      if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    }
    *bytes += entry.file_size();
    ++*files;
  }
  return true;
}

// Both output folders, DEST and DEST.unzip, are deleted with whatever they hold before each fresh
// run. The result is the exit code: 0 when both extractions succeeded and the trees agree, else 1.
int Measure(const fs::path& archive, const fs::path& dest) {
  const fs::path second = dest.string() + ".unzip";
  {  // read the archive once so that both start from the page cache
    std::ifstream in(archive, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size()))) {
    }
  }
  // Fresh: into an empty folder. Overwrite: over the tree a run before left
  // (an upgrade), where each side meets its own earlier output.
  double ours = 1e9, theirs = 1e9, oursOver = 1e9, theirsOver = 1e9;
  // Only the last run of each side is kept, which is an overwrite run.
  int ourResult = 0, theirResult = 0;
  // The order matters: the last fresh run leaves the trees that the overwrite runs extract over.
  for (const bool overwrite : {false, true}) {
    for (int run = 0; run < kRuns; ++run) {
      for (int side = 0; side < 2; ++side) {
        // The sides swap places from run to run, so neither gains from always going first: run 0
        // starts with ExtractArchive, run 1 with unzip, run 2 with ExtractArchive again.
        const bool oursFirst = run % 2 == 0;
        const bool doOurs = (side == 0) == oursFirst;
        const fs::path& out = doOurs ? dest : second;
        if (!overwrite) {
          fs::remove_all(out);
          fs::create_directories(out);
        }
        // Started after the folders are emptied, so the deletion is not timed.
        const auto start = std::chrono::steady_clock::now();
        if (doOurs) {
          ourResult = qlx::ExtractArchive(archive.parent_path().string(), archive.filename().string(),
                                          out.string(), qlx::ExtractLogFn());
        } else {
          // Here -o overwrites without asking, which would otherwise block the run, and -qq keeps
          // the listing out of the time. Starting the process is part of what is measured.
          theirResult = RunProgram({"unzip", "-o", "-qq", archive.string(), "-d", out.string()});
        }
        const double t = Seconds(std::chrono::steady_clock::now() - start);
        double& best = overwrite ? (doOurs ? oursOver : theirsOver) : (doOurs ? ours : theirs);
        best = std::min(best, t);
        std::printf("  %s run %d: %-15s %8.3f s\n", overwrite ? "overwrite" : "fresh    ", run + 1,
                    doOurs ? "ExtractArchive" : "unzip -o -qq", t);
        std::fflush(stdout);
      }
    }
  }
  std::uintmax_t bytes = 0;
  int files = 0;
  // Compared once, after the overwrite runs. If either side failed, the trees are not walked and
  // both counts print as 0.
  const bool same = ourResult == 0 && theirResult == 0 && SameTrees(second, dest, &bytes, &files);
  std::printf("archive %s: %ju bytes, %d files, %ju bytes extracted\n", archive.c_str(),
              static_cast<std::uintmax_t>(fs::file_size(archive)), files, bytes);
  std::printf("ExtractArchive (result %d): fresh %.3f s, overwrite %.3f s (best of %d)\n", ourResult, ours,
              oursOver, kRuns);
  std::printf("unzip -o -qq   (exit %d):   fresh %.3f s, overwrite %.3f s (best of %d)\n", theirResult, theirs,
              theirsOver, kRuns);
  // Below 1 means ExtractArchive was faster. The targets are only printed; they do not affect the
  // exit code.
  std::printf("ratio ExtractArchive / Info-ZIP unzip, fresh:     %.3f (target: about 0.5)\n", ours / theirs);
  std::printf("ratio ExtractArchive / Info-ZIP unzip, overwrite: %.3f (target: at most 0.7)\n",
              oursOver / theirsOver);
  std::printf("outputs identical: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Made absolute so that a bare "x.zip" still has a parent folder to hand to ExtractArchive.
  if (argc == 3) return Measure(fs::absolute(argv[1]), fs::absolute(argv[2]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: inflate_bench [ARCHIVE DEST]\n");
    return 2;
  }
  std::string tmpl = (fs::temp_directory_path() / "inflate_bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in `tmpl`, so `work` may be built only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path work(tmpl);
  const fs::path archive = work / "bench.zip";
  std::printf("making the archive in %s ...\n", work.c_str());
  std::fflush(stdout);
  // Stands when the archive could not be made, which keeps that case apart from differing trees
  // (1).
  int status = 2;
  if (MakeArchive(work, archive))
    status = Measure(archive, work / "out");
  else
    std::fprintf(stderr, "making the archive failed (is Info-ZIP zip installed?)\n");
  // The outputs lie below `work`, so this removes them together with the archive.
  fs::remove_all(work);
  return status;
}
