#include "testing/signedfile/privileges.h"

namespace qlx::testing {

// A read-only file is read-only to every account on Windows.
bool HonourFilePermissions() { return true; }

}  // namespace qlx::testing
