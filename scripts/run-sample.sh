#!/usr/bin/env bash
# The main job on the bundled samples: installs what is missing, builds, and
# checks the sample signed files with qlcheck, deciding trust with the
# samples' own Trusted List (it holds the sample notary).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build"
status=0
"$top/build/bin/qlcheck" --trust-list "$top/samples/sample-trust.db" "$top"/samples/*.sig || status=$?
# qlcheck's exit status tells the worst report (the samples include a
# tampered file on purpose); only a usage error is a failure of the job.
[[ $status -lt 64 ]]
