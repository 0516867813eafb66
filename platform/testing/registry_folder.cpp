#include "platform/testing/registry_folder.h"

#include <cstdlib>

#include "testing/test_world.h"

namespace qlx::testing {

ScopedRegistryFolder::ScopedRegistryFolder(const std::string& hint) : path_(FreshDir(hint)) {
  if (const char* old = std::getenv("QLX_REGISTRY_DIR")) previous_ = old;
  setenv("QLX_REGISTRY_DIR", path_.c_str(), 1);
}

ScopedRegistryFolder::~ScopedRegistryFolder() {
  if (previous_) setenv("QLX_REGISTRY_DIR", previous_->c_str(), 1);
  else unsetenv("QLX_REGISTRY_DIR");
}

}  // namespace qlx::testing
