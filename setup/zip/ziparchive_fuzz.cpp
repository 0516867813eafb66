// libFuzzer target for the setup program's archive reader (built with
// -DQLX_FUZZ=ON and clang, run by hand). The input is data1.qlz; it is
// extracted into a target folder that holds a symbolic link to a file and
// one to a folder outside it, with every file's path written to an install
// log as the setup program writes it. Oracles, besides the sanitizers':
// nothing is created or changed outside the target (the linked file keeps
// its bytes, the linked folder stays empty), and the log holds exactly the
// lines written for the files, each "File:" + a path in the target: the
// archive never adds a line of its own; an archive that InspectArchive
// refuses writes nothing at all, and one it accepts lists every name the
// log receives. Seeds: regressions/ beside this file
// is empty so far; any small ZIP archive makes a seed.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installlog/install_log.h"
#include "platform/messagebox.h"
#include "setup/zip/ziparchive.h"

namespace {

namespace fs = std::filesystem;
fs::path gRoot;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/ziparchive_fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  gRoot = tmpl;
  // The extraction's messages are answered silently with their default.
  qlx::platform::SetMessageBoxImpl(
      [](const qlx::platform::MessageBoxRequest& r) { return qlx::platform::DefaultAnswer(r); });
  fs::create_directories(gRoot / "outside");
  fs::create_directories(gRoot / "source");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  const fs::path target = gRoot / "target";
  const fs::path outside = gRoot / "outside";
  fs::remove_all(target, ec);
  fs::remove_all(outside, ec);
  fs::create_directories(target / "sub");
  fs::create_directories(outside / "dir");
  std::ofstream(outside / "victim", std::ios::binary) << "victim";
  fs::create_symlink(outside / "victim", target / "qlcheck");
  fs::create_symlink(outside / "victim", target / "sub" / "victim");
  fs::create_symlink(outside / "dir", target / "help");
  {
    std::ofstream out(gRoot / "source" / "data1.qlz", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  const fs::path logPath = gRoot / "deinst.lst";
  std::FILE* log = std::fopen(logPath.c_str(), "w+");
  if (!log) std::abort();
  qlx::WriteLogLine(log, qlx::InstallLog::kName, "Quillseal Verifier");
  std::vector<std::string> written = {"Name:Quillseal Verifier"};
  const std::string prefix = target.string() + "/";
  std::vector<qlx::ArchiveEntry> entries;
  qlx::ExtractFailure failure;
  const bool sound = qlx::InspectArchive((gRoot / "source").string(), "data1.qlz", &entries, &failure) == 0;
  qlx::ExtractArchive((gRoot / "source").string(), "data1.qlz", target.string(),
                      [&](const std::string& path) {
                        if (path.compare(0, prefix.size(), prefix) != 0) Fail("logged outside: " + path);
                        if (qlx::WriteLogLine(log, qlx::InstallLog::kFile, path) != 0)
                          Fail("a member's name could not be logged: " + path);
                        written.push_back("File:" + path);
                      });
  std::fclose(log);

  // The log's physical lines are exactly those written.
  const std::string text = Read(logPath);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) Fail("a log line without its CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  for (const std::string& l : lines)
    if (l.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) Fail("a line end inside a log line");
  if (lines != written) Fail("the log holds other lines than those written");
  if (!sound && written.size() > 1) Fail("a refused archive wrote " + written[1] + " (" + qlx::FailureText(failure) + ")");
  for (std::size_t i = 1; i < written.size(); ++i) {
    const std::string name = written[i].substr(5 + prefix.size());
    bool listed = false;
    for (const qlx::ArchiveEntry& e : entries) listed = listed || (!e.folder && e.name == name);
    if (!listed) Fail("written but not listed: " + name);
  }

  // Nothing outside the target changed.
  if (Read(outside / "victim") != "victim") Fail("the linked file was written");
  struct stat st;
  if (::stat((outside / "victim").c_str(), &st) != 0 || (st.st_mode & 0111) != 0) Fail("the linked file changed");
  for (const auto& e : fs::recursive_directory_iterator(gRoot)) {
    const fs::path p = e.path();
    if (p == outside / "victim" || p == outside / "dir" || p == outside || p == logPath ||
        p == gRoot / "source" || p == gRoot / "source" / "data1.qlz" || p == target)
      continue;
    if (p.string().compare(0, prefix.size(), prefix) != 0) Fail("created outside the target: " + p.string());
  }
  return 0;
}
