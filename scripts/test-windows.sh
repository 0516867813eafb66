#!/usr/bin/env bash
# test-windows.sh [FOLDER]: builds the Windows build (scripts/build-windows.sh)
# and runs its test suite under Wine, one process per test program, in a Wine
# prefix made anew inside FOLDER (never ~/.wine): first every test without a
# window, with no display at all, then the window tests (label gui) on a
# private Xvfb of this run. Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-windows}
"$top/scripts/build-windows.sh" "$dir"
dir=$(cd "$dir" && pwd)

export WINEPREFIX=$dir/wineprefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made; no windows;
# and no winemenubuilder, which opens every new .lnk on the desktop or in the
# Start menu to make a Linux menu entry of it, and so holds the shortcuts a
# test is about to remove.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
xvfb_pid=
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_wine EXIT

echo "== Wine prefix $WINEPREFIX" >&2
stop_wine
# Wine finds a prefix's server by the folder's device and inode: a prefix
# made anew at once could get the old one's inode and meet its dying server.
"$wineserver" -w 2>/dev/null || true
rm -rf "$WINEPREFIX"
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine64" wineboot --init >/dev/null 2>&1
"$wineserver" -w

jobs=$(nproc)
[[ $jobs -gt 6 ]] && jobs=6
echo "== tests (Windows build, under Wine)"
status=0
ctest --test-dir "$dir" -j "$jobs" --output-on-failure -LE '^gui$' || status=1

# The window tests on a screen of their own: Xvfb picks a free display and
# says which. The prefix's processes (its desktop among them) start again
# with it, so the wineserver of the tests above goes first.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
# No window manager runs on that screen: Wine draws the windows' frames and
# captions itself (with managed windows it waits for a manager's answers at
# every page and leaves them without a frame).
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$wineserver" -w
displayfile=$dir/xvfb-display
rm -f "$displayfile"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $displayfile ]] && break; sleep 0.1; done
if [[ ! -s $displayfile ]]; then
  echo "Xvfb did not start: the window tests cannot run" >&2
  exit 1
fi
export DISPLAY=:$(tr -d '\n' <"$displayfile")
# One at a time: they share the screen's input and the prefix's resolution.
echo "== window tests (Windows build, under Wine on $DISPLAY)"
ctest --test-dir "$dir" --output-on-failure -L '^gui$' || status=1
exit $status
