// libFuzzer target for the install log's reader and removal engine (built
// with -DQLX_FUZZ=ON and clang, run by hand). The input is a log; it is
// walked for both groups inside a sandbox folder of files, folders and
// registry keys. Oracle: only whole lines are acted on — every file, folder
// or key that goes (or a kept file that comes back) is named by the argument
// of a whole line of its tag: no NUL in it, no CR before more text, not cut
// by the 1998-character reader; a key by the engine's key-path rule. Seeds:
// installlog/fuzz/.
//
// For the machine's sake, inputs with an absolute path (":/") or a ".."
// level are passed over: the engine would act on them outside the sandbox.
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "installlog/install_log.h"
#include "platform/key_paths.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using qlx::platform::Registry;
using qlx::platform::RootKey;

const std::vector<std::string> kFiles = {"a", "b", "d/e", "d/f g", ".qlx-kept/k", "k2/.qlx-kept/k"};
const std::vector<std::string> kFolders = {"d", "h", "h/i", ".qlx-kept", "k2", "k2/.qlx-kept"};
const std::vector<std::string> kKeys = {"K1", "K1\\K2", "K3", "K4\\K5"};

fs::path gRoot;

struct Line {
  std::string tag, argument;
};

// The whole lines of the input, by the rules the engine must keep.
std::vector<Line> WholeLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const bool fits = line.size() <= 1998;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!fits || line.find('\0') != std::string::npos || line.find('\r') != std::string::npos) continue;
    if (line.size() >= 5) lines.push_back({line.substr(0, 5), line.substr(5)});
  }
  return lines;
}

std::string Normal(const std::string& relative) {
  std::string n = fs::path(relative).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

bool Named(const std::vector<Line>& lines, const std::set<std::string>& tags, const std::string& what) {
  for (const Line& l : lines)
    if (tags.count(l.tag) && !l.argument.empty() && Normal(l.argument) == what) return true;
  return false;
}

// A key may go when a whole line names it by the engine's own key-path rule
// (empty levels open the same key again, one final "\\" is dropped).
bool KeyNamed(const std::vector<Line>& lines, const std::string& key) {
  for (const Line& l : lines) {
    if (l.tag != "HKCU:" && l.tag != "UKCU:") continue;
    const std::string target = qlx::platform::KeyPathTarget(l.argument);
    if (!target.empty() && strcasecmp(target.c_str(), key.c_str()) == 0) return true;
  }
  return false;
}

void Setup() {
  std::error_code ec;
  fs::remove_all(gRoot / "box", ec);
  for (const std::string& f : kFolders) fs::create_directories(gRoot / "box" / f);
  for (const std::string& f : kFiles) std::ofstream(gRoot / "box" / f) << "x";
  for (const std::string& k : kKeys) Registry::CreateKey(RootKey::HKCU, k);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/removal_fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  gRoot = tmpl;
  setenv("QLX_REGISTRY_DIR", (gRoot / "registry").c_str(), 1);
  fs::create_directories(gRoot / "registry");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The engine would act on these outside the sandbox: every tag ends in
  // ":", so an absolute argument begins with ":/".
  if (text.find(":/") != std::string::npos || text.find("..") != std::string::npos) return 0;

  Setup();
  {
    std::ofstream(gRoot / "log", std::ios::binary) << text;
  }
  const fs::path cwd = fs::current_path();
  fs::current_path(gRoot / "box");
  std::FILE* log = std::fopen((gRoot / "log").c_str(), "r");
  if (!log) std::abort();
  for (int group : {2, 1, 0}) qlx::RemoveInstalledItems(log, group);
  std::fclose(log);
  fs::current_path(cwd);

  const std::vector<Line> lines = WholeLines(text);
  for (const std::string& f : kFiles) {
    const bool kept = f.find(".qlx-kept/") != std::string::npos;
    if (fs::exists(gRoot / "box" / f)) continue;
    // A kept copy goes when a "Kept:" line puts it back in its folder.
    const std::string back = kept ? Normal(f.substr(0, f.find(".qlx-kept/")) + f.substr(f.rfind('/') + 1)) : f;
    if (kept ? !Named(lines, {"Kept:"}, back) : !Named(lines, {"File:", "UFil:"}, f)) {
      std::fprintf(stderr, "%s went without a whole line naming it\n", f.c_str());
      std::abort();
    }
  }
  for (const std::string& d : kFolders) {
    if (fs::exists(gRoot / "box" / d)) continue;
    const bool kept = d.size() >= 9 && d.compare(d.size() - 9, 9, ".qlx-kept") == 0;
    bool anyKept = false;
    for (const Line& l : lines) anyKept = anyKept || l.tag == "Kept:";
    if (!Named(lines, {"Dire:", "UDir:"}, d) && !(kept && anyKept)) {
      std::fprintf(stderr, "folder %s went without a whole line naming it\n", d.c_str());
      std::abort();
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(gRoot / "box")) {
    const std::string rel = fs::relative(e.path(), gRoot / "box").string();
    bool known = false;
    for (const std::string& f : kFiles) known = known || f == rel;
    for (const std::string& d : kFolders) known = known || d == rel;
    if (!known && !Named(lines, {"Kept:"}, rel)) {
      std::fprintf(stderr, "%s appeared without a whole \"Kept:\" line\n", rel.c_str());
      std::abort();
    }
  }
  for (const std::string& k : kKeys) {
    if (!Registry::KeyExists(RootKey::HKCU, k) && !KeyNamed(lines, k)) {
      std::fprintf(stderr, "key %s went without a whole line naming it\n", k.c_str());
      std::abort();
    }
  }
  return 0;
}
