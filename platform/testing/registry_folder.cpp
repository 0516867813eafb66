/*
 * Switches QLX_REGISTRY_DIR for the object's lifetime; nested objects must end in reverse order to
 * restore it.
 */
#include "platform/testing/registry_folder.h"

#include <cstdlib>

#include "testing/test_world.h"
#include "platform/files.h"

namespace qlx::testing {

ScopedRegistryFolder::ScopedRegistryFolder(const std::string& hint) : path_(FreshDir(hint)) {
  // Copied before the variable is set, which may invalidate getenv's pointer; unset stays nullopt,
  // distinct from empty.
  if (const char* old = std::getenv("QLX_REGISTRY_DIR")) previous_ = old;
  platform::SetEnvironmentValue("QLX_REGISTRY_DIR", path_.string());
}

ScopedRegistryFolder::~ScopedRegistryFolder() {
  if (previous_) platform::SetEnvironmentValue("QLX_REGISTRY_DIR", *previous_);
  else platform::SetEnvironmentValue("QLX_REGISTRY_DIR", std::nullopt);
}

}  // namespace qlx::testing
