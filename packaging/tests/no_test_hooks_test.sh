#!/usr/bin/env bash
# no_test_hooks_test.sh PROGRAM...: no shipped program carries the names of
# the variables through which tests once answered its boxes, made its
# registry read-only or watched its windows (read with strings, as anyone
# can look).
set -euo pipefail
command -v strings >/dev/null || { echo "FAIL: strings is missing (binutils)"; exit 1; }
status=0
for program in "$@"; do
  [[ -f $program ]] || { echo "FAIL: $program is missing"; status=1; continue; }
  for name in QLX_MESSAGEBOX_ANSWERS QLX_REGISTRY_READONLY QLX_TEST_STATE_FILE; do
    if strings -a "$program" | grep -q "$name"; then
      echo "FAIL: $(basename "$program") holds $name"
      status=1
    fi
  done
done
[[ $status -eq 0 ]] && echo "no shipped program reads a test variable ($#)"
exit $status
