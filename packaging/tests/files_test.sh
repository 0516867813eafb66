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
app=example.quillseal.Verifier
status=0
fail() { echo "FAIL: $*"; status=1; }
for tool in desktop-file-validate appstreamcli groff man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

desktop-file-validate "$src/packaging/$app.desktop" || fail "desktop-file-validate"
grep -qx "Exec=qlver %f" "$src/packaging/$app.desktop" || fail "the menu entry does not start qlver with the file"
appstreamcli validate --no-net "$build/packaging/$app.metainfo.xml" || fail "appstreamcli validate"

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
[[ $status -eq 0 ]] && echo "desktop entry, AppStream data, manual pages and completion pass"
exit $status
