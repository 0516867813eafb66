// On Windows the fresh, empty registry of a test is a key of its own inside
// the test world's: HKCR, HKCU and HKLM of the process are sent there for the
// object's lifetime, and back to the world's own afterwards.
#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"

namespace qlx::testing {

ScopedRegistryFolder::ScopedRegistryFolder(const std::string& hint) : path_(FreshDir(hint)) {
  UseRegistryRoots("registry " + Utf8(path_.filename()));
}

ScopedRegistryFolder::~ScopedRegistryFolder() { UseRegistryRoots(""); }

}  // namespace qlx::testing
