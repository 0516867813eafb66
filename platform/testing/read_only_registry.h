// Roots of the registry that refuse every change while an instance lives,
// as for a user without the right to write them (HKLM and HKCR of a user who
// is not an administrator). Reading them still works. It holds the place of
// each root's lock file with a folder, so no writer can take the lock: the
// superuser cannot write them either.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qlx::testing {

class ScopedReadOnlyRoots {
 public:
  explicit ScopedReadOnlyRoots(std::initializer_list<platform::RootKey> roots);
  ~ScopedReadOnlyRoots();
  ScopedReadOnlyRoots(const ScopedReadOnlyRoots&) = delete;
  ScopedReadOnlyRoots& operator=(const ScopedReadOnlyRoots&) = delete;

 private:
  std::vector<std::string> locks_;
};

}  // namespace qlx::testing
