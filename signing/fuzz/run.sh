#!/usr/bin/env bash
# run.sh [SECONDS] [BUILD_DIR]: builds the signing fuzz programs with clang,
# makes their seed corpora from the reference folder and runs all four side
# by side for SECONDS each (default 600); TARGETS="..." runs only those. By hand only, never from CI.
# Corpora, logs and any crashing inputs stay in BUILD_DIR/fuzzrun; keep a
# crashing input as a regression case under signing/fuzz/regressions/<target>/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-600}
dir=${2:-$top/build-fuzz}
ref=${QLX_REFERENCE_DIR:-$top/../shared/reference}
if [[ ! -f "$dir/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DQLX_FUZZ=ON -DQLX_SANITIZE=ON \
    -DQLX_BUILD_TESTS=OFF -DQLX_COMPONENTS="platform;crypto;signing" >/dev/null
fi
all="signed_file certificate signer_info certificate_file"
targets=${TARGETS:-$all}
cmake --build "$dir" --target qlx_fuzz_signed_file qlx_fuzz_certificate qlx_fuzz_signer_info \
  qlx_fuzz_certificate_file qlx_fuzz_seeds
"$dir/bin/qlx_fuzz_seeds" "$ref" "$dir/seeds"
run="$dir/fuzzrun"
mkdir -p "$run" "$run/tmp"
pids=()
for t in $targets; do
  mkdir -p "$run/corpus-$t" "$run/artifacts-$t" "$run/work-$t"
  # The certificate data file holds either kind of extracted data.
  if [[ $t == certificate_file ]]; then seeds=("$dir/seeds/certificate" "$dir/seeds/signer_info")
  else seeds=("$dir/seeds/$t"); fi
  [[ -d "$top/signing/fuzz/regressions/$t" ]] && seeds+=("$top/signing/fuzz/regressions/$t")
  (cd "$run/work-$t" && TMPDIR="$run/tmp" nice "$dir/bin/qlx_fuzz_$t" -dict="$top/signing/fuzz/formats.dict" \
     -max_total_time="$secs" -timeout=10 -malloc_limit_mb=128 -rss_limit_mb=1024 -print_final_stats=1 \
     -artifact_prefix="$run/artifacts-$t/" "$run/corpus-$t" "${seeds[@]}" >"$run/log-$t.txt" 2>&1) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in $targets; do
  echo "== $t: $(grep -E '^Done' "$run/log-$t.txt" || echo 'stopped early')"
  ls "$run/artifacts-$t"
done
exit $status
