#!/usr/bin/env bash
# build.sh [FOLDER] [--sanitize]: configures (once) and builds the project.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
extra=()
[[ "${1:-}" == "--sanitize" ]] && extra+=(-DQLX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$top" -B "$dir" -G Ninja "${extra[@]}" >/dev/null
fi
cmake --build "$dir" -- -k 0
