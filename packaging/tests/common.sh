# shellcheck shell=bash
# Sourced by the packaging tests: one way to report a failed check and go on,
# one way to end, and a temporary world of the test's own.
status=0
fail() { echo "FAIL: $*"; status=1; }

# finish TEXT: says TEXT when every check passed; ends with the test's status.
finish() {
  [[ $status -eq 0 ]] && echo "$1"
  exit $status
}

# own_world NAME: $work, a temporary folder removed at the end, holding HOME,
# the XDG folders, the registry and TMPDIR, so that the installed programs
# neither read nor change the real settings.
own_world() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/qlx-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_STATE_HOME=$work/home/.local/state QLX_REGISTRY_DIR=$work/registry TMPDIR=$work/tmp
  mkdir -p "$HOME" "$TMPDIR"
}

# trusted_notaries QLCHECK: how many notaries of the sample notarized file
# QLCHECK counts as trusted. The sample list was not made under this user's
# code, so qlcheck also says that list failed its check and never exits 0
# for it: only the count is looked at. Needs $src and $work.
trusted_notaries() {
  "$1" --json "$src/samples/notarized.txt.sig" 2>"$work/err.txt" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["outcome"]["trustedNotaryCount"])'
}

# installed_list_is_read ROOT BIN DATA: the installed Trusted List
# ROOT/DATA/trust.db is the one ROOT/BIN/qlcheck reads while the user has no
# profile: the sample notary counts as trusted only once the sample list
# replaces it, and still after ROOT moved to $work/elsewhere/prefix.
installed_list_is_read() {
  local root=$1 bin=$2 data=$3
  [[ $(trusted_notaries "$root/$bin/qlcheck") == 0 ]] || fail "the sample notary is trusted with the empty installed list"
  cp "$src/samples/sample-trust.db" "$root/$data/trust.db"
  [[ $(trusted_notaries "$root/$bin/qlcheck") == 1 ]] || fail "qlcheck in $bin does not read $data/trust.db"
  mkdir -p "$work/elsewhere"
  mv "$root" "$work/elsewhere/prefix"
  [[ $(trusted_notaries "$work/elsewhere/prefix/$bin/qlcheck") == 1 ]] ||
    fail "the moved prefix's qlcheck in $bin does not find $data/trust.db"
}
