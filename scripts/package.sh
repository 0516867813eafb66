#!/usr/bin/env bash
# package.sh [BUILD_FOLDER]: makes the Debian package from a Release build
# (default folder build-release/) with Debian's hardening flags, then checks
# it: the files it holds, lintian, the menu entry, the AppStream data and the
# manual pages as shipped. Run by hand (not by CI); needs lintian, and mandoc
# for its manual-page lint when installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-release}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS CFLAGS LDFLAGS
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQLX_BUILD_TESTS=OFF \
  -DQLX_COMPONENTS="platform;crypto;signing;trust;verifier;cli" >/dev/null
rm -f "$dir"/quillseal-verifier_*.deb
cmake --build "$dir" -j6 --target deb
debs=("$dir"/quillseal-verifier_*.deb)
deb=${debs[0]}
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Section Priority Maintainer Depends Recommends

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

echo "== files"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#')
expected=(
  /usr/bin/qlver /usr/bin/qlcheck /usr/bin/qlxreg
  /usr/share/quillseal-verifier/trust.db
  /usr/share/quillseal-verifier/help/index.html
  /usr/share/quillseal-verifier/res/program_icon_32.png
  /usr/share/applications/example.quillseal.Verifier.desktop
  /usr/share/metainfo/example.quillseal.Verifier.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/example.quillseal.Verifier.svg
  /usr/share/man/man1/qlver.1.gz /usr/share/man/man1/qlcheck.1.gz /usr/share/man/man1/qlxreg.1.gz
  /usr/share/bash-completion/completions/qlcheck
  /usr/share/doc/quillseal-verifier/copyright
  /usr/share/doc/quillseal-verifier/changelog.Debian.gz
)
for s in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${s}x${s}/apps/example.quillseal.Verifier.png")
done
for f in "${expected[@]}"; do
  grep -qx -- "$f" <<<"$listing" || fail "the package lacks $f"
done
for f in /usr/bin/setup /usr/bin/UninstallQLX /usr/bin/res/ /usr/bin/help/; do
  grep -qx -- "$f" <<<"$listing" && fail "the package holds $f"
done
echo "$(grep -vc '/$' <<<"$listing") files; every expected one is there"

echo "== lintian"
if command -v lintian >/dev/null; then
  lintian --info --display-info --pedantic "$deb" || true
  lintian "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
else
  fail "lintian is not installed (apt-get install lintian)"
fi

echo "== shipped files"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.xml || fail "appstreamcli validate"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  out=$(zcat "$page" | groff -ww -z -man 2>&1) || fail "groff: $page"
  [[ -z "$out" ]] || fail "groff warns on $(basename "$page"): $out"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || fail "man -l $page"
  [[ -z "$out" ]] || fail "man -l warns on $(basename "$page"): $out"
  if command -v mandoc >/dev/null; then
    zcat "$page" | mandoc -T lint -W warning || fail "mandoc -T lint: $page"
  fi
done
for f in qlver qlcheck qlxreg; do
  file -b "$unpacked/usr/bin/$f" | grep -q ", stripped" || fail "$f is not stripped"
done
[[ $status -eq 0 ]] && echo "== all checks passed: $deb"
exit $status
