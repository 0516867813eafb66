/*
 * Makes one private folder tree per test process and hands out places in it. The first WorldRoot
 * call builds the tree and has PrepareWorld move the environment into it; FreshDir then gives
 * numbered subfolders below it. The other functions find fixed folders, move whole files as bytes
 * and swap environment variables for a scope.
 */
#include "testing/test_world.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace qlx::testing {
namespace {

fs::path MakeWorld() {
  const auto base = platform::EnvironmentValue("QLX_TEST_TMP");
  fs::path root = base && !base->empty() ? fs::path(*base) : fs::temp_directory_path();
  // A name nobody has: created (not merely looked up) by this process.
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "qlx-world-%08x", static_cast<unsigned>(random()));
    fs::path w = root / name;
    std::error_code ec;
    // False for a name already taken as well as for an error; either way the next attempt draws a
    // new name.
    if (fs::create_directory(w, ec)) {
      PrepareWorld(w);
      return w;
    }
    if (attempt > 100) throw std::runtime_error("cannot create test world");
  }
}

}  // namespace

const fs::path& WorldRoot() {
  // Built once, on the first call. PrepareWorld gets the path as an argument because calling
  // WorldRoot from there would re-enter this initialisation.
  static const fs::path root = MakeWorld();
  return root;
}

fs::path FreshDir(const std::string& hint) {
  // One counter serves all hints: FreshDir("a") and then FreshDir("b") give a-1 and b-2.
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
  // Read before the change; nullopt records that the variable was unset, and the destructor then
  // unsets it again.
  previous_ = platform::EnvironmentValue(name);
  platform::SetEnvironmentValue(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv::~ScopedEnv() { platform::SetEnvironmentValue(name_, previous_); }

}  // namespace qlx::testing
