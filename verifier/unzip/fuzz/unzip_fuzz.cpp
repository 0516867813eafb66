// libFuzzer target for the unzip component behind DllProcessZipFiles /
// UnzipAbort, as the Unzip dialog calls it: the input is the archive, which
// is unzipped into the current folder, a target folder that already holds
// symbolic links to a folder and a file outside it. Built by hand with clang,
// never by CI:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQLX_FUZZ=ON -DQLX_BUILD_TESTS=OFF \
//         -DQLX_COMPONENTS="platform;crypto;signing;trust;verifier"
//   ninja -C build-fuzz unzip_fuzz
//   python3 verifier/unzip/fuzz/make_seeds.py /tmp/unzip-seeds
//   mkdir -p /tmp/unzip-corpus /tmp/unzip-crashes
//   nice build-fuzz/bin/unzip_fuzz -max_len=8192 -timeout=20 -artifact_prefix=/tmp/unzip-crashes/ \
//         /tmp/unzip-corpus /tmp/unzip-seeds verifier/unzip/fuzz/regressions
// (corpus and artifact paths absolute or relative to where it starts: the
// current folder is the target folder only during each call).
//
// A hash of the input decides the overwrite flag and whether the callback
// calls UnzipAbort, and at which message. What must hold, besides the
// sanitizers' silence:
// - Nothing outside the target is created or changed: the folder of the
//   fuzz run has the same entries before and after, the victim file outside
//   keeps its bytes, mode and times.
// - Below the target there are only files, folders and links; no leftover
//   temporary file; no set-user-id, set-group-id or sticky file.
// - Every link below the target other than the ones put there beforehand
//   leads inside the target, followed as the file system follows it, with
//   levels that do not exist yet taken as named (a loop leads nowhere and is
//   allowed). A link the user made may point outside; one the archive makes
//   may not, not even through the user's link or through links made later.
// - Each callback text is one line: a NUL-terminated text whose length is
//   the second argument, ending in its only LF, with no other control
//   character and, in a UTF-8 locale, well-formed UTF-8. The first line names
//   the archive; the last is the summary matching the result code; the log
//   stream receives exactly what the callback did; the sound comes once.
// - After UnzipAbort nothing more is written: the target's entries at the
//   end are those at the moment of the call, at most one "stopped" line
//   comes before the "Stopped:" summary.
// Inputs that once broke this are kept in regressions/ beside this file,
// each with its case in unzip_library_test.cpp.
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_text.h"
#include "verifier/unzip/unzip_library.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "unzip_fuzz: %s\n", what.c_str());
  std::abort();
}

std::string gRoot;     // the fuzz run's own folder (a real path)
std::string gTarget;   // gRoot/target
std::string gOutside;  // gRoot/outside
std::string gStartFolder;
const char* const kVictimBytes = "victim: must stay as it is\n";

// The links the user had in the target before the call, and where they point.
std::map<std::string, std::string> PlacedLinks() {
  return {{gTarget + "/pre", gOutside},
          {gTarget + "/rel", "../outside"},
          {gTarget + "/vfile", gOutside + "/victim"},
          {gTarget + "/docs/up", "../../outside"}};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one entry is: type, permissions, size, modification time, link text.
std::string Describe(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  std::string d = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    d += " -> " + fs::read_symlink(path, ec).string();
  }
  return d;
}

// Every entry of the fuzz folder outside the target (the target itself
// included: its entries change, it must not be replaced).
std::map<std::string, std::string> OutsideState() {
  std::map<std::string, std::string> state;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(gRoot, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string p = it->path().string();
    if (p == gRoot + "/log") continue;  // written by the call through the log stream
    if (p == gTarget) {
      struct stat st{};
      state[p] = ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "folder" : "replaced";
      it.disable_recursion_pending();
      continue;
    }
    state[p] = Describe(p);
  }
  if (ec) Fail("cannot walk the fuzz folder: " + ec.message());
  state["victim bytes"] = ReadAll(gOutside + "/victim");
  return state;
}

// The entries below the target, by name and type (lstat, links not followed).
std::map<std::string, mode_t> TargetEntries() {
  std::map<std::string, mode_t> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(gTarget, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0) Fail("an entry vanished during the walk");
    entries[it->path().string()] = st.st_mode & S_IFMT;
  }
  if (ec) Fail("cannot walk the target: " + ec.message());
  return entries;
}

std::vector<std::string> Levels(const std::string& path) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    if (stop > start) levels.push_back(path.substr(start, stop - start));
    start = stop + 1;
  }
  return levels;
}

// Where an absolute path leads when the file system follows it now; levels
// that do not exist are taken as named. nullopt: a loop of links.
std::optional<std::string> Leads(const std::string& path) {
  std::vector<std::string> todo = Levels(path);
  std::reverse(todo.begin(), todo.end());
  std::vector<std::string> at;
  bool missing = false;
  int links = 0;
  while (!todo.empty()) {
    const std::string level = todo.back();
    todo.pop_back();
    if (level == ".") continue;
    if (level == "..") {
      if (!at.empty()) at.pop_back();
      continue;
    }
    at.push_back(level);
    if (missing) continue;
    std::string p;
    for (const auto& l : at) p += "/" + l;
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) {
      missing = true;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return std::nullopt;
      std::error_code ec;
      const std::string text = fs::read_symlink(p, ec).string();
      at.pop_back();
      if (!text.empty() && text[0] == '/') at.clear();
      std::vector<std::string> more = Levels(text);
      todo.insert(todo.end(), more.rbegin(), more.rend());
    }
  }
  std::string p;
  for (const auto& l : at) p += "/" + l;
  return p.empty() ? "/" : p;
}

bool Inside(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// ---- the callback's side

struct Call {
  std::vector<std::string> lines;
  int abortAt = -1;  // UnzipAbort at this line (0 the first), -1 never
  bool aborted = false;
  std::size_t linesAtAbort = 0;
  std::map<std::string, mode_t> entriesAtAbort;
  int sounds = 0;
};
Call* gCall = nullptr;

bool gUtf8 = false;

void CheckLine(const char* text, unsigned long length) {
  if (!text) Fail("a null text");
  if (std::strlen(text) != length) Fail("the length is not the text's: a NUL inside or a wrong count");
  const std::string_view t(text, length);
  if (t.empty() || t.back() != '\n') Fail("a text that is not a line ending in LF");
  for (std::size_t i = 0; i + 1 < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) Fail("a control character inside: " + std::string(t));
    if (!gUtf8) {
      if (c >= 0x80 && c < 0xA0) Fail("a C1 control inside: " + std::string(t));
      ++i;
      continue;
    }
    const std::size_t n = qlx::platform::Utf8SequenceAt(t.substr(0, t.size() - 1), i);
    if (n == 0) Fail("not UTF-8: " + std::string(t));
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(t[i + 1]) < 0xA0) Fail("a C1 control inside: " + std::string(t));
    i += n;
  }
}

int Print(void* reserved, unsigned long length, const char* text) {
  if (reserved) Fail("the first argument is not null");
  CheckLine(text, length);
  Call& c = *gCall;
  if (c.aborted) {
    const std::size_t after = c.lines.size() - c.linesAtAbort;
    const std::string t(text);
    const bool stoppedLine = t.rfind("  stopped: ", 0) == 0;
    // The member being begun may be reported as stopped; then only the
    // summary, or the reason the archive cannot be read.
    const bool end = t.rfind("Stopped: ", 0) == 0 || t.rfind("Cannot ", 0) == 0;
    if (!(end || (stoppedLine && after == 0))) Fail("after UnzipAbort, more work was reported: " + t);
  }
  c.lines.emplace_back(text);
  if (static_cast<int>(c.lines.size()) - 1 == c.abortAt) {
    qlx::UnzipAbort();
    c.aborted = true;
    c.linesAtAbort = c.lines.size();
    c.entriesAtAbort = TargetEntries();
  }
  return 0;
}

void Sound() { ++gCall->sounds; }

void Prepare() {
  std::error_code ec;
  fs::remove_all(gTarget, ec);
  fs::remove_all(gOutside, ec);
  fs::create_directories(gTarget + "/docs");
  fs::create_directories(gOutside + "/dir");
  {
    std::ofstream out(gOutside + "/victim", std::ios::binary);
    out << kVictimBytes;
  }
  ::chmod((gOutside + "/victim").c_str(), 0640);
  for (const auto& [link, to] : PlacedLinks()) fs::create_symlink(to, link, ec);
  // An existing file, newer than any member, for the overwrite choice.
  std::ofstream(gTarget + "/docs/readme.txt") << "the user's own\n";
  struct timespec ts[2] = {{2000000000, 0}, {2000000000, 0}};
  ::utimensat(AT_FDCWD, (gTarget + "/docs/readme.txt").c_str(), ts, 0);
}

std::uint64_t Hash(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // As in the verifier's window, whose toolkit takes the locale from the environment.
  if (!::setlocale(LC_CTYPE, "C.UTF-8")) ::setlocale(LC_CTYPE, "");
  gUtf8 = qlx::platform::LocaleIsUtf8();
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/unzip_fuzz-XXXXXX";
  if (!::mkdtemp(tmpl.data())) Fail("cannot make the work folder");
  char* real = ::realpath(tmpl.c_str(), nullptr);
  if (!real) Fail("cannot resolve the work folder");
  gRoot = real;
  std::free(real);
  gTarget = gRoot + "/target";
  gOutside = gRoot + "/outside";
  std::error_code ec;
  gStartFolder = fs::current_path(ec).string();
  // Each process has its own folder (-fork starts many); a normal end
  // removes it, a crash leaves it to look at.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(gRoot, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  const std::string archive = gRoot + "/archive.zip";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string logPath = gRoot + "/log";
  std::FILE* log = std::fopen(logPath.c_str(), "wb");
  if (!log) Fail("cannot open the log");
  const auto before = OutsideState();

  const std::uint64_t h = Hash(data, size);
  Call call;
  if (h % 4 == 0) call.abortAt = static_cast<int>((h >> 8) % 8);
  gCall = &call;
  const char* names[] = {"*", nullptr};
  qlx::UnzipRequest request;
  request.print = Print;
  request.sound = Sound;
  request.logStream = log;
  request.overwriteAll = static_cast<std::int32_t>((h >> 4) & 1);
  request.nameCount = 1;
  request.zipPath = archive.c_str();
  request.names = names;
  if (::chdir(gTarget.c_str()) != 0) Fail("cannot enter the target");
  const int result = qlx::DllProcessZipFiles(&request);
  if (::chdir(gStartFolder.c_str()) != 0) Fail("cannot go back to the start folder");
  gCall = nullptr;
  std::fclose(log);

  // What the caller heard.
  if (call.sounds != 1) Fail("the sound did not come exactly once");
  if (call.lines.size() < 2) Fail("fewer than two lines");
  if (call.lines.front() != "Archive:  " + archive + "\n") Fail("the first line does not name the archive");
  std::string all;
  for (const auto& l : call.lines) all += l;
  if (ReadAll(logPath) != all) Fail("the log stream did not get what the callback got");
  const std::string& last = call.lines.back();
  const bool stopped = last.rfind("Stopped: ", 0) == 0;
  switch (result) {
    case qlx::kUnzipDone:
      if (last.rfind("Done: ", 0) != 0) Fail("done without the Done summary");
      if (call.aborted && call.linesAtAbort != call.lines.size()) Fail("aborted, yet reported as done");
      break;
    case qlx::kUnzipStopped:
      if (!stopped || !call.aborted) Fail("stopped without UnzipAbort or without the Stopped summary");
      break;
    case qlx::kUnzipNotReadable:
      if (last.rfind("Cannot ", 0) != 0) Fail("not readable without saying so");
      break;
    default: Fail("an unknown result " + std::to_string(result));
  }

  // Nothing outside changed.
  const auto after = OutsideState();
  if (after != before) {
    for (const auto& [p, d] : after)
      if (!before.count(p) || before.at(p) != d) Fail("changed or created outside the target: " + p + " " + d);
    Fail("removed outside the target");
  }

  // What is below the target.
  const auto entries = TargetEntries();
  if (call.aborted && entries != call.entriesAtAbort) Fail("written after UnzipAbort");
  const bool tempNameInInput =
      std::string_view(reinterpret_cast<const char*>(data), size).find(".qlxunzip-") != std::string_view::npos;
  const auto placed = PlacedLinks();
  for (const auto& [p, type] : entries) {
    if (type != S_IFREG && type != S_IFDIR && type != S_IFLNK) Fail("neither file, folder nor link: " + p);
    if (!tempNameInInput && fs::path(p).filename().string().rfind(".qlxunzip-", 0) == 0)
      Fail("a temporary file was left: " + p);
    struct stat st{};
    ::lstat(p.c_str(), &st);
    if (type == S_IFREG && (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)))
      Fail("a set-id or sticky file: " + p);
    if (type != S_IFLNK) continue;
    std::error_code ec;
    const std::string text = fs::read_symlink(p, ec).string();
    const auto it = placed.find(p);
    if (it != placed.end() && it->second == text) continue;
    const auto to = Leads(p);
    if (to && !Inside(*to, gTarget)) Fail("a link made by the archive leads outside: " + p + " -> " + text + " = " + *to);
  }
  return 0;
}
