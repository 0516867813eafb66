// Test-only: lets a test that runs as root see file permissions as an
// ordinary user does.
#pragma once

namespace qlx::testing {

// Drops the capabilities that let root write files without write permission
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from this process's effective set.
// Call it only in a child process (a death test). True when the process now
// honours permission bits: always for an ordinary user.
bool HonourFilePermissions();

}  // namespace qlx::testing
