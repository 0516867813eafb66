#!/usr/bin/env bash
# test-windows.sh [FOLDER]: builds the Windows build (scripts/build-windows.sh)
# and runs its test suite under Wine, one process per test program, in a Wine
# prefix made anew inside FOLDER (never ~/.wine): first every test without
# a window (no display), then the window tests on a private Xvfb. Exits
# non-zero on any failure.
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
stop_wine() { "$wineserver" -k 2>/dev/null || true; }
trap stop_wine EXIT

echo "== Wine prefix $WINEPREFIX" >&2
stop_wine
rm -rf "$WINEPREFIX"
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine64" wineboot --init >/dev/null 2>&1
"$wineserver" -w

jobs=$(nproc)
[[ $jobs -gt 6 ]] && jobs=6
echo "== tests (Windows build, under Wine)"
status=0
ctest --test-dir "$dir" -j "$jobs" --output-on-failure -LE gui || status=1
stop_wine

# The window tests (label gui) on a private X server of their own, one at a
# time (they share its input and the prefix's screen resolution). Xvfb picks
# a free display and tells its number; Wine's windows go there.
gui_tests=$(ctest --test-dir "$dir" -N -L gui)
if grep -q 'Test *#' <<<"$gui_tests"; then
  if command -v Xvfb >/dev/null; then
    echo "== window tests (Windows build, under Wine on a private X server)"
    exec {xfd}<> <(:)
    Xvfb -displayfd "$xfd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    stop_all() { stop_wine; kill "$xvfb" 2>/dev/null || true; }
    trap stop_all EXIT
    read -r -t 20 -u "$xfd" number
    # No window manager there: Wine draws the windows' captions and frames
    # itself, so that the screenshots show them.
    "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$wineserver" -w
    DISPLAY=:$number ctest --test-dir "$dir" --output-on-failure -L gui || status=1
  else
    echo "== window tests skipped: Xvfb is not installed" >&2
  fi
fi
exit $status
