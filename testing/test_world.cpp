#include "testing/test_world.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qlx::testing {
namespace {

fs::path MakeWorld() {
  const char* base = std::getenv("QLX_TEST_TMP");
  fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
  std::string tmpl = (root / "qlx-world-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create test world");
  fs::path w(tmpl);
  auto sub = [&](const char* name) {
    fs::create_directories(w / name);
    return (w / name).string();
  };
  setenv("HOME", sub("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sub("home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", sub("home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", sub("home/.cache").c_str(), 1);
  setenv("XDG_STATE_HOME", sub("home/.local/state").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", sub("home/Desktop").c_str(), 1);
  setenv("QLX_REGISTRY_DIR", sub("registry").c_str(), 1);
  setenv("QLX_WINDOWS_DIR", sub("windows").c_str(), 1);
  setenv("TMPDIR", sub("tmp").c_str(), 1);
  return w;
}

}  // namespace

const fs::path& WorldRoot() {
  static const fs::path root = MakeWorld();
  return root;
}

fs::path FreshDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  fs::path p = WorldRoot() / "fresh" / (hint + "-" + std::to_string(++counter));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::optional<fs::path> ReferenceDir() {
  const char* dir = std::getenv("QLX_REFERENCE_DIR");
  if (!dir || !*dir) dir = QLX_DEFAULT_REFERENCE_DIR;
  fs::path p(dir);
  if (!fs::exists(p / "manifest.json")) return std::nullopt;
  return p;
}

fs::path BuildDir() {
  const char* dir = std::getenv("QLX_BUILD_DIR");
  return dir && *dir ? fs::path(dir) : fs::path(QLX_DEFAULT_BUILD_DIR);
}

std::string ReadFileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const fs::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace qlx::testing
