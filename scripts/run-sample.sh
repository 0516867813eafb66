#!/usr/bin/env bash
# The main job on the bundled samples: installs what is missing, builds, and
# checks the sample signed files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build"
exec "$top/build/bin/qlx-sample-verify" "$top"/samples/*
