// libFuzzer target for the freedesktop files the association fallback reads
// (shared-mime-info globs, mimeapps.list, mimeinfo.cache, desktop entries)
// and for the two command-line quotings. Build with clang:
//   cmake -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DQLX_FUZZ=ON -DQLX_BUILD_TESTS=OFF -DQLX_COMPONENTS="platform"
//   ninja -C build-fuzz xdg_files_fuzz
//   build-fuzz/bin/xdg_files_fuzz -max_len=4096 CORPUS_DIR platform/fuzz/xdg_seeds
//
// The first byte picks what the rest is:
//   0 globs2, 1 old-style globs, 2 mimeapps.list and mimeinfo.cache,
//   3 a desktop entry, 4 an argument vector (NUL-separated).
// What must hold: no crash; a desktop entry's Exec line, once taken apart,
// puts a file into its places as one argument each; an argument vector
// written as a Windows command line (JoinCommandLine) splits back into the
// same vector, and written as a desktop entry's Exec line (QuoteExec, then the
// entry's string escaping) reads back as the same vector. Inputs that once
// broke this are kept in xdg_seeds/ as regression-* (the fuzzer starts from
// them), each with its case in platform_associations_test.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/shell.h"
#include "platform/xdg.h"

namespace {

std::string gRoot;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "xdg_files_fuzz: %s\n", what);
  std::abort();
}

void Put(const std::string& rel, const std::string& text) {
  std::ofstream out(gRoot + "/" + rel, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write an input file");
}

void Clear() {
  for (const char* rel : {"data/mime/globs2", "data/mime/globs", "config/mimeapps.list",
                          "data/applications/mimeinfo.cache", "data/applications/x.desktop"})
    ::unlink((gRoot + "/" + rel).c_str());
}

const std::string kSubject = "/p/x\" --injected=1 \"y %1 %f.txt";

void CheckTemplate(const qlx::platform::CommandTemplate& tmpl) {
  const std::vector<std::string> args = tmpl.Expand(kSubject);
  if (args.empty()) Fail("a template without a program");
  if (!tmpl.TakesSubject() && args.back() != kSubject) Fail("the file was not added as one argument");
  std::size_t places = 0, found = 0;
  for (std::size_t k = 0; k < tmpl.items().size(); ++k) {
    const auto& item = tmpl.items()[k];
    places += item.size() - 1;
    std::string literal;
    for (const std::string& piece : item) literal += piece;
    // The argument is its literal text with the whole file in each place.
    if (args[k].size() != literal.size() + (item.size() - 1) * kSubject.size()) Fail("a place was filled wrongly");
    for (std::size_t pos = args[k].find(kSubject); pos != std::string::npos; pos = args[k].find(kSubject, pos + 1))
      ++found;
  }
  if (found < places) Fail("the file is not whole in every place");
}

void DesktopEntry(const std::string& text) {
  Put("data/applications/x.desktop", text);
  const auto exec = qlx::platform::xdg::DesktopEntryExec(gRoot + "/data/applications/x.desktop");
  if (!exec) return;
  if (const auto tmpl = qlx::platform::xdg::ExecToCommandTemplate(*exec)) CheckTemplate(*tmpl);
}

void Arguments(const std::string& text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = text.find('\0', i);
    args.push_back(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // The program item cannot hold a quote on Windows either.
  if (args[0].find('"') == std::string::npos) {
    if (qlx::platform::SplitCommandLine(qlx::platform::JoinCommandLine(args)) != args)
      Fail("JoinCommandLine does not split back");
  }
  Put("data/applications/x.desktop", "[Desktop Entry]\nType=Application\nName=X\nExec=" +
                                         qlx::platform::DesktopEntryString(qlx::platform::xdg::QuoteExec(args)) +
                                         "\n");
  const auto exec = qlx::platform::xdg::DesktopEntryExec(gRoot + "/data/applications/x.desktop");
  if (!exec) Fail("a written Exec line is not read back");
  const auto tmpl = qlx::platform::xdg::ExecToCommandTemplate(*exec);
  if (!tmpl) Fail("a written Exec line does not parse");
  std::vector<std::string> back = tmpl->Expand("FILE");
  if (back.empty() || back.back() != "FILE") Fail("the file was not added after a quoted Exec line");
  back.pop_back();
  if (back != args) Fail("QuoteExec does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/xdg_files_fuzz.XXXXXX";
  if (mkdtemp(dir) == nullptr) Fail("mkdtemp");
  gRoot = dir;
  for (const char* sub : {"/data", "/data/mime", "/data/applications", "/config", "/sys", "/bin"})
    ::mkdir((gRoot + sub).c_str(), 0755);
  // A desktop of its own: nothing of the machine's applications in sight.
  setenv("XDG_DATA_HOME", (gRoot + "/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (gRoot + "/sys").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gRoot + "/config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (gRoot + "/sys").c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "Fuzz:Other", 1);
  setenv("PATH", (gRoot + "/bin").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Clear();
  switch (data[0] % 5) {
    case 0:
    case 1:
      Put(data[0] % 5 == 0 ? "data/mime/globs2" : "data/mime/globs", text);
      for (const char* name : {"a.txt", "x.tar.gz", "README", "/p/Q.HTML", ".hidden", ""})
        (void)qlx::platform::xdg::MimeTypeOfName(name);
      (void)qlx::platform::xdg::MimeTypeOfName(text.substr(0, text.find('\n')));
      break;
    case 2: {
      Put("config/mimeapps.list", text);
      Put("data/applications/mimeinfo.cache", text);
      Put("data/applications/x.desktop", "[Desktop Entry]\nType=Application\nName=X\nExec=x %f\n");
      // Every type the lists name, and one they do not.
      std::size_t pos = 0;
      int asked = 0;
      while (pos < text.size() && asked < 16) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
          if (const auto app = qlx::platform::xdg::DefaultApplication(line.substr(0, eq))) {
            if (app->rfind(gRoot + "/", 0) != 0) Fail("an application outside the XDG folders");
          }
          ++asked;
        }
        pos = end + 1;
      }
      (void)qlx::platform::xdg::DefaultApplication("text/plain");
      break;
    }
    case 3:
      DesktopEntry(text);
      break;
    case 4:
      Arguments(text);
      break;
  }
  return 0;
}
