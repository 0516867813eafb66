#include "platform/testing/read_only_registry.h"

#include <gtest/gtest.h>

namespace qlx::testing {

// The Windows registry's rights belong to the machine's administrator, not
// to a test: the cases that need a root without the right to write run on
// the POSIX store only.
ScopedReadOnlyRoots::ScopedReadOnlyRoots(std::initializer_list<platform::RootKey>) {
  ADD_FAILURE() << "a read-only registry root exists only in the POSIX store";
}

ScopedReadOnlyRoots::~ScopedReadOnlyRoots() = default;

}  // namespace qlx::testing
