#!/usr/bin/env bash
# qlver_bench.sh BUILD_DIR [SIZE_MIB] [text|binary] [RUNS]
#
# How much the window adds to a check: makes a signed file like the
# reference files (512 MiB, text mode by default), checks it with qlcheck,
# with the window's check driver without a window, and in qlver under a
# private Xvfb, each RUNS times (3 by default, taking the best), and prints
# the times and the ratios (the window's share: at most 1.03 of the
# headless driver; against qlcheck, at most 1.10).
#  - qlver: the view's check in the verifier's window, where the progress
#    hook runs, from its start to its report (qlver_check_timer).
#  - headless driver: the same call in the same driver with no window and no
#    hook (qlver_bench_file --check): the exact peer.
#  - qlcheck: its whole run (start, check, report, deleting its temporary
#    copy of the original).
# The file's page cache is warmed first. Run by hand, never by CI.
set -euo pipefail
build=$(cd "${1:?usage: qlver_bench.sh BUILD_DIR [SIZE_MIB] [text|binary] [RUNS]}" && pwd)
size=${2:-512}
mode=${3:-text}
runs=${4:-3}
for p in qlver qlcheck qlver_bench_file qlver_check_timer qlxreg; do
  [[ -x $build/bin/$p ]] || { echo "missing $build/bin/$p (build with the tests)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qlver-bench.XXXXXX")
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private world: settings, profile and temporary files under $work.
export HOME=$work/home QLX_REGISTRY_DIR=$work/registry TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$QLX_REGISTRY_DIR" "$TMPDIR" "$work/profile"
file=$work/bench.sig
"$build/bin/qlver_bench_file" "$file" "$size" "$mode"
cat "$file" > /dev/null

# The profile beside the program in a build tree is shared; use our own.
key='HKCU\Software\Corvanta\QLX Verifier\qlver\QLX Verifier'
"$build/bin/qlxreg" set "$key" UserProfDir "$work/profile/"
"$build/bin/qlxreg" set "$key" TestDir "$work/test/"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display") GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

now() { date +%s.%N; }

qlcheck_once() {
  local t0 t1
  t0=$(now)
  "$build/bin/qlcheck" "$file" > /dev/null || true
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

qlver_once() {
  local ms
  ms=$(ASAN_OPTIONS=detect_leaks=0 "$build/bin/qlver_check_timer" "$file" 2>/dev/null) ||
    { echo "qlver_check_timer did not report" >&2; exit 1; }
  echo "$ms / 1000" | bc -l
}

headless_once() {
  echo "$("$build/bin/qlver_bench_file" --check "$file") / 1000" | bc -l
}

min() { if [[ -z $1 || $(echo "$2 < $1" | bc -l) == 1 ]]; then echo "$2"; else echo "$1"; fi; }

best_qlcheck= best_headless= best_qlver=
for i in $(seq "$runs"); do
  a=$(qlcheck_once)
  h=$(headless_once)
  b=$(qlver_once)
  printf 'run %d: qlcheck %.3f s, headless driver %.3f s, qlver %.3f s\n' "$i" "$a" "$h" "$b"
  best_qlcheck=$(min "$best_qlcheck" "$a")
  best_headless=$(min "$best_headless" "$h")
  best_qlver=$(min "$best_qlver" "$b")
done
printf 'file: %s MiB, %s mode\n' "$size" "$mode"
printf 'best: qlcheck %.3f s, headless driver %.3f s, qlver %.3f s\n' "$best_qlcheck" "$best_headless" "$best_qlver"
printf 'ratio qlver / headless driver: %.3f (target <= 1.03)\n' "$(echo "$best_qlver / $best_headless" | bc -l)"
printf 'ratio qlver / qlcheck: %.3f (target <= 1.10)\n' "$(echo "$best_qlver / $best_qlcheck" | bc -l)"
