#!/usr/bin/env bash
# The main job on the bundled samples: installs what is missing, builds, and
# checks the sample signed files. With a display it opens the verifier's
# window on a sample (drop the other samples onto it); without one it checks
# them all with qlcheck, deciding trust with the samples' own Trusted List
# (it holds the sample notary).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$top/build/bin/qlver" && "${1:-}" != "--terminal" ]]; then
  exec "$top/build/bin/qlver" "$top/samples/notarized.txt.sig"
fi
status=0
"$top/build/bin/qlcheck" --trust-list "$top/samples/sample-trust.db" "$top"/samples/*.sig || status=$?
# qlcheck's exit status tells the worst report (the samples include a
# tampered file on purpose); only a usage error is a failure of the job.
[[ $status -lt 64 ]]
