#!/usr/bin/env bash
# release_test.sh BUILD PROBE SOURCE: the Windows release installed, used and
# removed as a Windows user would, in a new Wine prefix of its own
# (BUILD/release-test/prefix, its home folder beside it) on a private Xvfb:
#  1. the release zip holds exactly setup.exe, data1.qlz, Trust.db and
#     UninstallQLX.exe, and data1.qlz the programs, the help book, the
#     pictures and the read-me;
#  2. "setup.exe --unattended" installs into the default folder, with the
#     verb, the uninstall entry and the .lnk shortcuts to the installed files;
#  3. qlver.exe FILE shows a window titled with FILE (screenshot kept in
#     BUILD/release-test/shots/);
#  4. the verb's command on another file ends, and one verifier window is
#     left, showing that file; the same report at 200 % has its picture and
#     the toolbar's buttons twice as large each way (shots/qlver-200.png);
#  5. the uninstall entry's command, both questions answered Yes, leaves no
#     program file, key, verb or shortcut; the user's own Trusted List stays.
# PROBE is wine_probe.exe (the system's own answers: shortcuts, registry,
# windows). Every wait is bounded; the prefix's wineserver is ended at the end.
set -euo pipefail
build=$(cd "$1" && pwd)
probe_exe=$2
src=$(cd "$3" && pwd)

work=$build/release-test
shots=$work/shots
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/wine.err ]] && { echo "-- Wine's messages:" >&2; tail -n 20 "$work/wine.err" >&2; }
  if [[ -n ${DISPLAY:-} ]]; then
    echo "-- the windows on the screen:" >&2
    timeout 30 "$wine64" "$probe_exe" windows </dev/null >"$work/windows.txt" 2>/dev/null || true
    cat "$work/windows.txt" >&2
  fi
  exit 1
}
step() { echo "== $*"; }

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[[ -x $wine64 ]] || fail "wine64 is not installed"
command -v Xvfb >/dev/null || fail "Xvfb is not installed"
command -v import >/dev/null || fail "ImageMagick's import is not installed"

# A prefix and a home of the test's own: Wine links the shell folders of a new
# prefix (the desktop among them) to the home's, which must not be the user's.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# The server of a prefix is found by its folder's device and inode, which a
# new folder made at once may get again: a server still ending would be
# taken for the new prefix's. So the last run's is waited for, bounded.
end_wine() {
  "$wineserver" -k 2>/dev/null || true
  timeout 30 "$wineserver" -w 2>/dev/null || true
}
if [[ -d $WINEPREFIX ]]; then end_wine; fi
rm -rf "$work"
mkdir -p "$work/home" "$work/files" "$shots"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
# No Mono or Gecko installers; no winemenubuilder, which opens each new .lnk
# to make a Linux menu entry of it and so holds the shortcuts being removed.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

xvfb=
qlver_job=
# Each step may find its process gone already; none may end the script.
stop() {
  set +e
  [[ -n $qlver_job ]] && kill "$qlver_job" 2>/dev/null
  end_wine
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  kill "$watchdog" 2>/dev/null
  return 0
}
trap stop EXIT
trap 'fail "stopped by a signal"' TERM INT
# Every wait below is bounded; the whole run is too, well inside CTest's
# limit, so that the prefix's wineserver and the X server are always ended
# here (each command of the script is bounded by timeout, so the signal is
# taken within 180 s).
# Stopped, the watchdog takes its sleep with it.
bash -c 'sleep 360 & s=$!; trap "kill $s; exit" TERM; wait $s && kill -TERM '$$ </dev/null >/dev/null 2>&1 &
watchdog=$!

# Wine's output goes to files, never to a pipe: a helper process that Wine
# starts and that outlives the program would hold the pipe open, and a
# command substitution or CTest would wait for it.
wine() { timeout "$1" "$wine64" "${@:2}" </dev/null; }
wine_out() {  # wine_out SECONDS PROGRAM ARGS...: the program's output, through a file
  local status=0
  wine "$1" "${@:2}" >"$work/wine.out" 2>>"$work/wine.err" || status=$?
  cat "$work/wine.out"
  return $status
}
probe() { wine_out 60 "$probe_exe" "$@"; }
unix_path() { wine_out 30 winepath -u "$1"; }
win_path() { wine_out 30 winepath -w "$1"; }

step "1. the release zip"
zips=("$build"/release/quillseal-verifier-*-win64.zip)
[[ ${#zips[@]} -eq 1 && -f ${zips[0]} ]] || fail "no single release zip in $build/release"
zip=${zips[0]}
listed=$(unzip -Z1 "$zip" | sort)
expected=$(printf '%s\n' UninstallQLX.exe Trust.db data1.qlz setup.exe | sort)
[[ $listed == "$expected" ]] || fail "the release zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
mkdir "$work/release"
unzip -q "$zip" -d "$work/release"
# The installed files: both programs, the read-me, every page of the help
# book and every picture, in the folders the verifier looks for beside itself.
installed=(qlver.exe qlcheck.exe ReadMe.txt)
for f in "$src"/verifier/help/*.html "$src"/verifier/help/*.hh?; do installed+=("help/${f##*/}"); done
for f in "$src"/verifier/res/*.png; do installed+=("res/${f##*/}"); done
members=$(unzip -Z1 "$work/release/data1.qlz" | grep -v '/$' | sort)
expected=$(printf '%s\n' "${installed[@]}" | sort)
[[ $members == "$expected" ]] ||
  fail "data1.qlz differs from the installed files:"$'\n'"$(diff <(echo "$expected") <(echo "$members") || true)"
mkdir "$work/unpacked"
unzip -q "$work/release/data1.qlz" -d "$work/unpacked"

step "2. setup.exe --unattended"
wine 180 wineboot --init >"$work/wineboot.out" 2>&1 || fail "the Wine prefix was not made: $(cat "$work/wineboot.out")"
timeout 60 "$wineserver" -w || true

# A display number nobody uses, told by Xvfb itself.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 -u "$fd" number || fail "Xvfb did not start"
exec {fd}<&-
export DISPLAY=:$number

# No folder given: setup's default, the publisher's folder in Program Files.
default_folder='c:\Program Files\Corvanta\QLX Verifier\'
status=0
(cd "$work/release" && wine 180 setup.exe --unattended >"$work/setup.out" 2>"$work/setup.err") || status=$?
[[ $status -eq 0 ]] || fail "setup.exe --unattended ended with $status:"$'\n'"$(cat "$work/setup.err")"
grep -q "Installation Complete" "$work/setup.err" || fail "setup did not complete: $(cat "$work/setup.err")"

# Unattended, setup shows no window at all (the wizard's run would open the
# new menu folder in an Explorer window).
probe windows >"$work/windows-after-setup.txt"
[[ ! -s $work/windows-after-setup.txt ]] || fail "windows left by setup: $(cat "$work/windows-after-setup.txt")"
folder=$(unix_path "$default_folder")
folder=${folder%/}
windows_folder=$(unix_path 'C:\windows')
for f in "${installed[@]}"; do
  cmp -s "$work/unpacked/$f" "$folder/$f" || fail "not installed as packed: $default_folder$f"
done
cmp -s "$work/release/Trust.db" "$folder/trust.db" || fail "the Trusted List is not installed"
cmp -s "$work/release/UninstallQLX.exe" "$windows_folder/UninstallQLX.exe" ||
  fail "the uninstaller is not in the Windows folder"
log="${default_folder}deinst.lst"
[[ -f $folder/deinst.lst ]] || fail "no install log"

verb_key='HKCR\*\shell\checksig'
verifier="${default_folder}qlver.exe"
expect_eq() { [[ $2 == "$3" ]] || fail "$1 is [$2], not [$3]"; }
expect_eq "the verb's caption" "$(probe reg "$verb_key")" "&Verify Signature"
verb_command=$(probe reg "$verb_key\\command")
expect_eq "the verb's command" "$verb_command" "\"$verifier\" \"%1\""
entry_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QLX Verifier'
expect_eq "DisplayName" "$(probe reg "$entry_key" DisplayName)" "Quillseal Verifier"
expect_eq "UninstallString" "$(probe reg "$entry_key" UninstallString)" "\"C:\\windows\\UninstallQLX.exe\" $log"

# The shortcuts where the system keeps the desktop and the menus, each read
# back through IShellLinkW: target, then arguments.
desktop=$(probe folder Desktop)
start_menu=$(probe folder StartMenu)
programs=$(probe folder Programs)
submenu="$programs\\QLX Verifier"
shortcuts=(
  "$desktop\\Quillseal Verifier.lnk|$verifier|"
  "$start_menu\\Quillseal Verifier.lnk|$verifier|"
  "$submenu\\Quillseal Verifier.lnk|$verifier|"
  "$submenu\\Quillseal Verifier ReadMe.lnk|${default_folder}ReadMe.txt|"
  "$submenu\\Quillseal Verifier Help.lnk|${default_folder}help\\index.html|"
  "$submenu\\Uninstall Quillseal Verifier.lnk|C:\\windows\\UninstallQLX.exe|\"$log\""
)
for s in "${shortcuts[@]}"; do
  IFS='|' read -r lnk target args <<<"$s"
  read_back=$(probe lnk "$lnk") || fail "cannot read the shortcut $lnk"
  expect_eq "the target of $lnk" "$(sed -n 1p <<<"$read_back")" "$target"
  expect_eq "the arguments of $lnk" "$(sed -n 2p <<<"$read_back")" "$args"
  [[ -f $(unix_path "$target") ]] || fail "the target of $lnk is not there: $target"
done
entries=$(ls "$(unix_path "$submenu")" | sort)
expect_eq "the submenu" "$entries" "$(printf '%s\n' "Quillseal Verifier Help.lnk" "Quillseal Verifier ReadMe.lnk" \
  "Quillseal Verifier.lnk" "Uninstall Quillseal Verifier.lnk" | sort)"

step "3. qlver.exe FILE"
cp "$src/samples/hello.txt.sig" "$src/samples/notarized.txt.sig" "$work/files/"
first=$(win_path "$work/files/hello.txt.sig")
second=$(win_path "$work/files/notarized.txt.sig")
title() { echo "Quillseal(tm) Verifier 1.2 [$1]"; }
verifier_windows() { probe windows | cut -f2- | grep -F "Quillseal(tm) Verifier" || true; }
wait_windows() {  # wait_windows EXPECTED SECONDS: until the verifier's windows are EXPECTED
  local end=$((SECONDS + $2))
  while [[ $SECONDS -lt $end ]]; do
    [[ $(verifier_windows) == "$1" ]] && return 0
    sleep 0.5
  done
  return 1
}
"$wine64" "$verifier" "$first" </dev/null >"$work/qlver.out" 2>"$work/qlver.err" &
qlver_job=$!
wait_windows "$(title "$first")" 60 || fail "no window titled [$(title "$first")]; windows:"$'\n'"$(probe windows)"
# The screen until the report is drawn on it (its pictures bring far more
# than the few colours of an empty window), at most 30 s.
# With a second FILE, until the screen differs from it (another report).
screenshot() {  # screenshot FILE [BEFORE]: the colours on the screen once it shows a report
  local end=$((SECONDS + 30)) colours=0 changed
  while [[ $SECONDS -lt $end ]]; do
    import -window root "$1"
    colours=$(identify -format '%k' "$1")
    changed=1
    [[ -n ${2:-} ]] && changed=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    [[ $colours -gt 100 && $changed != 0 ]] && break
    sleep 0.5
  done
  [[ $changed != 0 ]] || colours=0
  echo "$colours"
}
colours=$(screenshot "$shots/qlver.png") || fail "no screenshot"
[[ $colours -gt 100 ]] || fail "no report on the screen ($colours colours): $shots/qlver.png"
echo "screenshot: $shots/qlver.png ($colours colours)"

step "4. the verb's command on another file"
status=0
wine 90 "$probe_exe" run "$verb_key\\command" @ 60 "$second" >"$work/verb.out" 2>>"$work/wine.err" || status=$?
[[ $status -eq 0 ]] || fail "the verb's command ended with $status: $(cat "$work/verb.out")"
kill -0 "$qlver_job" 2>/dev/null || fail "the first verifier ended"
wait_windows "$(title "$second")" 30 ||
  fail "not one window showing $second; the verifier's windows:"$'\n'"$(verifier_windows)"
colours=$(screenshot "$shots/handover.png" "$shots/qlver.png") || fail "no screenshot"
[[ $colours -gt 100 ]] || fail "no report on the screen ($colours colours): $shots/handover.png"
echo "screenshot: $shots/handover.png"

toolbar100=$(probe toolbar "Quillseal(tm) Verifier") || fail "no toolbar"

# The user closes the verifier before removing it; it saves its settings.
close_verifier() {
  probe close "Quillseal(tm) Verifier" || fail "cannot close the verifier"
  local end=$((SECONDS + 30))
  while kill -0 "$qlver_job" 2>/dev/null && [[ $SECONDS -lt $end ]]; do sleep 0.2; done
  kill -0 "$qlver_job" 2>/dev/null && fail "the verifier did not end when closed"
  qlver_job=
}
close_verifier

# The same report at 200 % (the screen's 192 dots an inch).
wine 60 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >"$work/dpi.out" 2>&1 ||
  fail "cannot set the screen's resolution"
"$wine64" "$verifier" "$second" </dev/null >>"$work/qlver.out" 2>>"$work/qlver.err" &
qlver_job=$!
wait_windows "$(title "$second")" 60 || fail "no window titled [$(title "$second")] at 200 %"
colours=$(screenshot "$shots/qlver-200.png" "$shots/handover.png") || fail "no screenshot"
[[ $colours -gt 100 ]] || fail "no report on the screen at 200 % ($colours colours): $shots/qlver-200.png"
echo "screenshot: $shots/qlver-200.png"
# The report's own drawing at each resolution is the drawing test's
# (qlver_drawing_gui_test, pixel for pixel); here the installed program's
# toolbar grows with the screen's resolution.
toolbar200=$(probe toolbar "Quillseal(tm) Verifier") || fail "no toolbar at 200 %"
IFS=x read -r w100 h100 <<<"$toolbar100"
IFS=x read -r w200 h200 <<<"$toolbar200"
[[ $w100 -ge 40 && $h100 -ge 36 && $((10 * w200)) -ge $((17 * w100)) && $((10 * h200)) -ge $((17 * h100)) ]] ||
  fail "the toolbar's buttons are $toolbar100 at 100 % and $toolbar200 at 200 %"
echo "toolbar buttons: $toolbar100 at 100 %, $toolbar200 at 200 %"
close_verifier
probe reg 'HKCU\Software\Corvanta\QLX Verifier\QLVER\QLX Verifier' UserProfDir >"$work/profile.txt" ||
  fail "the verifier wrote no settings"
profile=$(unix_path "$(cat "$work/profile.txt")")
[[ -f $profile/trust.db ]] || fail "the user's Trusted List is not in $profile"

step "5. the uninstall entry's command, answered Yes twice"
wine 150 "$probe_exe" run "$entry_key" UninstallString 120 >"$work/uninstall.out" 2>>"$work/wine.err" &
uninstall_job=$!
probe answer "Uninstalling Quillseal Verifier" 6 60 >"$work/question1.txt" || fail "no first question"
grep -qF "ARE YOU SURE YOU WANT TO REMOVE THIS PROGRAM?" "$work/question1.txt" ||
  fail "the first question reads: $(cat "$work/question1.txt")"
probe answer "Removing User Preference Settings?" 6 60 >"$work/question2.txt" || fail "no second question"
grep -qF "Do you want to remove the user preference settings?" "$work/question2.txt" ||
  fail "the second question reads: $(cat "$work/question2.txt")"
status=0
wait "$uninstall_job" || status=$?
[[ $status -eq 0 ]] || fail "the uninstaller ended with $status: $(cat "$work/uninstall.out")"

for f in "${installed[@]}" trust.db deinst.lst; do
  [[ ! -e $folder/$f ]] || fail "left after the removal: $default_folder$f"
done
# The folders the extraction made are not in the log and stay, but empty.
for d in help res; do
  [[ -z $(ls -A "$folder/$d" 2>/dev/null) ]] || fail "left after the removal: $(ls -A "$folder/$d")"
done
for s in "${shortcuts[@]}"; do
  lnk=${s%%|*}
  [[ ! -e $(unix_path "$lnk") ]] || fail "left after the removal: $lnk"
done
[[ ! -e $(unix_path "$submenu") ]] || fail "left after the removal: $submenu"
for key in "$verb_key\\command" "$verb_key" "$entry_key" 'HKCU\Software\Corvanta\QLX Verifier'; do
  status=0
  probe reg "$key" >/dev/null || status=$?
  [[ $status -eq 2 ]] || fail "left after the removal: the key $key"
done
# What the user made stays: the profile with the user's Trusted List.
[[ -f $profile/trust.db ]] || fail "the user's Trusted List was removed"
echo "== the release installed, used and removed; screenshots in $shots"
