#!/usr/bin/env bash
# install_test.sh BUILD SOURCE: installs the build into a temporary folder
# (DESTDIR, prefix /opt/quillseal), checks what lies where, runs the installed
# qlcheck on every reference file ($QLX_REFERENCE_DIR) and moves the whole
# prefix elsewhere to show that the programs still find their shared files.
# Touches nothing outside its temporary folder and needs no root.
set -euo pipefail
build=$1
src=$2
ref=${QLX_REFERENCE_DIR:-$src/../shared/reference}
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
own_world install-test

DESTDIR=$work/dest cmake --install "$build" --prefix /opt/quillseal >"$work/install.log"
root=$work/dest/opt/quillseal
app=$(sed -n 's/^app=//p' "$build/packaging/configured.txt")
expected=(bin/qlver bin/qlcheck bin/qlxreg
  share/quillseal-verifier/trust.db share/quillseal-verifier/help/index.html
  share/quillseal-verifier/help/qlver.hhp share/quillseal-verifier/res/program_icon_32.png
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml
  share/icons/hicolor/scalable/apps/$app.svg
  share/man/man1/qlver.1.gz share/man/man1/qlcheck.1.gz share/man/man1/qlxreg.1.gz
  share/bash-completion/completions/qlcheck share/doc/quillseal-verifier/copyright)
for s in 16 24 32 48 64 128 256; do expected+=(share/icons/hicolor/${s}x${s}/apps/$app.png); done
for f in "${expected[@]}"; do [[ -s $root/$f ]] || fail "not installed: $f"; done
# The pictures and help pages all arrive, and none lands beside the programs.
for d in res help; do
  n_src=$(find "$src/verifier/$d" -maxdepth 1 \( -name '*.png' -o -name '*.html' \) | wc -l)
  n_inst=$(find "$root/share/quillseal-verifier/$d" -maxdepth 1 \( -name '*.png' -o -name '*.html' \) | wc -l)
  [[ $n_src -eq $n_inst ]] || fail "$d: $n_inst of $n_src files installed"
done
for f in bin/setup bin/UninstallQLX bin/res bin/help bin/trust.db; do
  [[ ! -e $root/$f ]] || fail "installed, but serves no purpose there: $f"
done
cmp -s "$root/share/quillseal-verifier/trust.db" "$src/trust/data/trust.db" || fail "trust.db is not the installed empty list"

# The installed qlcheck agrees with every reference case.
if [[ -f $ref/manifest.json ]]; then
  python3 - "$root/bin/qlcheck" "$ref" <<'PY' || status=1
import json, subprocess, sys
qlcheck, ref = sys.argv[1], sys.argv[2]
cases = json.load(open(ref + "/manifest.json"))["cases"]
bad = 0
for case in cases:
    run = subprocess.run([qlcheck, "--json", ref + "/" + case["file"]], capture_output=True, text=True)
    got = json.loads(run.stdout)
    want_report = case["outcome"].split()[0]
    problems = []
    if got["result"] != case["result"]:
        problems.append("result %s, not %s" % (got["result"], case["result"]))
    if got["outcome"]["report"] != want_report:
        problems.append("outcome %s, not %s" % (got["outcome"]["report"], want_report))
    if "signatureId" in case and got["record"]["signatureId"] != case["signatureId"]:
        problems.append("signature ID %s" % got["record"]["signatureId"])
    if problems:
        bad += 1
        print("FAIL: %s: %s" % (case["file"], "; ".join(problems)))
print("%d reference cases checked with the installed qlcheck, %d disagree" % (len(cases), bad))
sys.exit(1 if bad else 0)
PY
else
  echo "SKIP the reference cases: no manifest.json in $ref (set QLX_REFERENCE_DIR)"
fi

# The installed Trusted List is the one read from <prefix>/share while the
# user has no profile, also after the prefix moved.
installed_list_is_read "$work/dest/opt/quillseal" bin share/quillseal-verifier
# Beside the program wins (the setup program's layout).
mkdir -p "$work/elsewhere/prefix/bin/res"
cp "$src/trust/data/trust.db" "$work/elsewhere/prefix/bin/trust.db"
[[ $(trusted_notaries "$work/elsewhere/prefix/bin/qlcheck") == 0 ]] || fail "the list beside the program does not win over share/"
finish "installed into a temporary prefix: every file in place, its shared files found"
