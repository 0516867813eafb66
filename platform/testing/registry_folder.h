// Points the registry at a fresh, empty folder for the lifetime of the
// object (and back where it was afterwards), for tests that need a registry
// of their own inside the process's test world.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qlx::testing {

class ScopedRegistryFolder {
 public:
  explicit ScopedRegistryFolder(const std::string& hint = "registry");
  ~ScopedRegistryFolder();
  ScopedRegistryFolder(const ScopedRegistryFolder&) = delete;
  ScopedRegistryFolder& operator=(const ScopedRegistryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace qlx::testing
