#!/usr/bin/env bash
# wine-qlver.sh FOLDER FILE [SECOND_FILE]: by hand, the Windows build's
# qlver.exe (FOLDER/bin, from scripts/build-windows.sh) under Wine on a
# private Xvfb screen, in a Wine prefix of its own (FOLDER/wineprefix-qlver).
# It starts "qlver.exe FILE", waits for the window, prints the windows'
# titles and saves a screenshot of the screen as FOLDER/shots/qlver.png; with
# SECOND_FILE it then starts "qlver.exe SECOND_FILE", which should hand the
# file to the running window and end, and prints and saves
# (FOLDER/shots/handover.png) the same again. Needs Xvfb, xdotool and
# ImageMagick's import.
set -euo pipefail
[[ $# -ge 2 ]] || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 64; }
dir=$(cd "$1" && pwd)
first=$2
second=${3:-}
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX=$dir/wineprefix-qlver WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$dir/shots"

# A display number nobody uses, told by Xvfb itself.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 -u "$fd" number
export DISPLAY=:$number
stop() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT

[[ -d $WINEPREFIX ]] || { "$wine64" wineboot --init >/dev/null 2>&1; "$wineserver" -w; }

# The window's title names the file it checks.
titles() { xdotool search --name "Verifier" getwindowname %@ 2>/dev/null || true; }
wait_for_title() {
  for _ in $(seq 1 120); do
    if titles | grep -qF "$1"; then return 0; fi
    sleep 0.5
  done
  return 1
}
name_of() { basename "${1//\\//}"; }

"$wine64" "$dir/bin/qlver.exe" "$first" >"$dir/shots/qlver.out" 2>&1 &
wait_for_title "$(name_of "$first")" || { echo "no window for $first" >&2; titles; exit 1; }
sleep 2  # the report drawn
echo "== windows after qlver.exe $first"
titles
import -window root "$dir/shots/qlver.png"
echo "screenshot: $dir/shots/qlver.png"

if [[ -n $second ]]; then
  start=$(date +%s%N)
  status=0
  "$wine64" "$dir/bin/qlver.exe" "$second" >"$dir/shots/second.out" 2>&1 || status=$?
  echo "== the second qlver.exe ended with $status after $(( ($(date +%s%N) - start) / 1000000 )) ms"
  wait_for_title "$(name_of "$second")" || { echo "the window does not show $second" >&2; titles; exit 1; }
  sleep 2
  echo "== windows after qlver.exe $second"
  titles
  import -window root "$dir/shots/handover.png"
  echo "screenshot: $dir/shots/handover.png"
fi
