#!/usr/bin/env bash
# The whole test suite: installs what is missing, checks the folders' include
# rules, builds the normal and the sanitizer (ASan + UBSan) builds, and runs
# every test in both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
status=0
echo "== layout (scripts/check_layout.sh)"
"$top/scripts/check_layout.sh" || status=1
jobs=$(nproc)
"$top/scripts/build.sh" "$top/build"
"$top/scripts/build.sh" "$top/build-asan" --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests (normal build)"
ctest --test-dir "$top/build" -j "$jobs" --output-on-failure || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer build)"
ctest --test-dir "$top/build-asan" -j "$jobs" --output-on-failure || status=1
exit $status
