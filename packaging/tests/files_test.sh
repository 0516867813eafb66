#!/usr/bin/env bash
# files_test.sh BUILD SOURCE QLCHECK: the desktop files as installed pass their
# validators (desktop-file-validate, appstreamcli without the network), every
# manual page renders without a warning (groff -ww, man -l, mandoc when
# installed), and qlcheck's manual page and bash completion offer every
# option its --help lists.
set -euo pipefail
build=$1
src=$2
qlcheck=$3
app=$(sed -n 's/^app=//p' "$build/packaging/configured.txt")
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
for tool in desktop-file-validate appstreamcli groff man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

desktop-file-validate "$build/packaging/desktop/$app.desktop" || fail "desktop-file-validate"
grep -qx "Exec=qlver %f" "$build/packaging/desktop/$app.desktop" || fail "the menu entry does not start qlver with the file"
# An id that is no reverse domain name (the default: the project owns no
# domain) is the one thing the validator may note.
rdns=()
[[ $app == *.* ]] || rdns=(--override=cid-desktopapp-is-not-rdns=info)
appstreamcli validate --no-net "${rdns[@]}" "$build/packaging/desktop/$app.metainfo.xml" || fail "appstreamcli validate"

for page in "$src"/packaging/man/*.1; do
  name=$(basename "$page")
  out=$(groff -ww -z -man "$page" 2>&1) || fail "groff fails on $name"
  [[ -z $out ]] || fail "groff warns on $name: $out"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || fail "man -l fails on $name"
  [[ -z $out ]] || fail "man -l warns on $name: $out"
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$page" || fail "mandoc -T lint warns on $name"
  fi
done

# Every option of qlcheck --help, in the manual page and in the completion.
options=$("$qlcheck" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[[ -n $options ]] || fail "qlcheck --help lists no option"
# shellcheck source=/dev/null
source "$src/packaging/completion/qlcheck"
for opt in $options; do
  grep -qF -- "${opt//-/\\-}" "$src/packaging/man/qlcheck.1" || fail "qlcheck.1 lacks $opt"
  COMP_WORDS=(qlcheck "${opt:0:4}") COMP_CWORD=1 COMPREPLY=()
  _qlcheck || true
  printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$opt" || fail "the completion does not offer $opt"
done
# After an option that takes a file, the completion offers files.
mkdir -p "$build/packaging/completion-test"
touch "$build/packaging/completion-test/list.db"
COMP_WORDS=(qlcheck --trust-list "$build/packaging/completion-test/li") COMP_CWORD=2 COMPREPLY=()
_qlcheck 2>/dev/null || true
[[ ${COMPREPLY[*]} == "$build/packaging/completion-test/list.db" ]] || fail "no file offered after --trust-list"
# Completion run the way bash runs it: COMP_WORDS holds the words as typed
# (quotes and backslashes included), COMPREPLY must hold whole file names,
# blanks and all. In a fresh bash, as a shell that sources the file would.
names=$build/packaging/completion-test
mkdir -p "$names/my dir" "$names/two  blanks"
touch "$names/my dir/a signed file.sig" "$names/my dir/list.db" "$names/two  blanks/x.sig" "$names/plain.sig"
# word typed|the word before it|the replies expected, joined by "|"
while IFS='#' read -r word before expected; do
  [[ -z $word ]] && continue
  got=$(cd "$names" && bash --norc --noprofile -c '
    source "$1" || exit 9
    [[ $(complete -p qlcheck) == "complete -F _qlcheck qlcheck" ]] || exit 8
    COMP_WORDS=(qlcheck $2 "$3"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _qlcheck
    IFS="|"; printf "%s" "${COMPREPLY[*]}"' _ "$src/packaging/completion/qlcheck" "$before" "$word") ||
    { fail "the completion did not run in bash for [$word] (exit $?)"; continue; }
  [[ $got == "$expected" ]] || fail "completing [$word] after [$before]: [$got], not [$expected]"
done <<'TABLE'
my#--json#my dir
my dir/a#--json#my dir/a signed file.sig
my\ dir/a#--json#my dir/a signed file.sig
"my dir/a#--json#my dir/a signed file.sig
'my dir/l#--trust-list#my dir/list.db
two\ \ b#--original#two  blanks
"two  blanks/#-- --json#two  blanks/x.sig
pl#--json#plain.sig
--tr#--json#--trust-list
TABLE
# And through readline itself: an interactive bash on a terminal of its own
# is typed the start of a word and a Tab, then Enter; the command completed
# so receives each file name as one argument, blanks and all.
if command -v python3 >/dev/null; then
  while IFS='#' read -r typed expected; do
    [[ -z $typed ]] && continue
    got=$(cd "$names" && python3 - "$src/packaging/completion/qlcheck" "$typed" <<'PY'
import os, pty, select, sys, time
completion, typed = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.environ.update(PS1="ready> ", TERM="dumb", INPUTRC="/dev/null", HISTFILE="/dev/null")
    os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
seen = b""
def wait_for(marker, seconds=20):
    global seen
    end = time.time() + seconds
    while marker not in seen:
        if time.time() > end or not select.select([fd], [], [], max(0, end - time.time()))[0]:
            sys.exit("no " + marker.decode() + " from bash; it said: " + seen.decode(errors="replace"))
        try:
            seen += os.read(fd, 4096)
        except OSError:
            sys.exit("bash ended; it said: " + seen.decode(errors="replace"))
def line(text):
    global seen
    wait_for(b"ready> ")
    seen = b""
    os.write(fd, text.encode())
line("source '" + completion + "'; qlcheck() { printf 'arg<%s>' \"$@\"; echo end-$((6*7)); }\n")
line("qlcheck --json " + typed + "\t")
time.sleep(0.2)
os.write(fd, b"\n")
wait_for(b"end-42")
out = seen.decode(errors="replace")
print("|".join(a.split(">")[0] for a in out.split("arg<")[1:] if a.split(">")[0] != "--json"))
os.write(fd, b"exit\n")
PY
    ) || { fail "readline's completion of [$typed] did not run: $got"; continue; }
    [[ $got == "$expected" ]] || fail "readline completed [$typed] to [$got], not [$expected]"
  done <<'TABLE'
my\ dir/a#my dir/a signed file.sig
"my dir/a#my dir/a signed file.sig
'my dir/l#my dir/list.db
two\ \ b#two  blanks/
pl#plain.sig
TABLE
else
  fail "python3 is missing (scripts/deps.sh installs it)"
fi
finish "desktop entry, AppStream data, manual pages and completion pass"
