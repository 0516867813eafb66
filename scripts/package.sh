#!/usr/bin/env bash
# package.sh [BUILD_FOLDER] [CMAKE_OPTION...]: makes the Debian package from a
# Release build (default folder build-release/) with Debian's hardening flags,
# built afresh, and fails on any warning of the configuration or the
# compiler; then checks it: the files it holds, lintian, the menu entry, the
# AppStream data and the manual pages as shipped. The package's Maintainer is
# DEBFULLNAME <DEBEMAIL> (else you at this host) unless -DQLX_MAINTAINER=...
# says otherwise; -DQLX_HOMEPAGE=... and -DQLX_APPLICATION_ID=... give a home
# page and an application id. Run by hand (not by CI); installs what it needs
# (lintian among it) through scripts/deps.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-release}
shift || true
"$top/scripts/deps.sh" --package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS CFLAGS LDFLAGS
mkdir -p "$dir"
log=$dir/package-build.log
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQLX_BUILD_TESTS=OFF \
  -DQLX_COMPONENTS="platform;crypto;signing;trust;verifier;cli" "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$dir"/quillseal-verifier_*.deb
# From scratch, so that every warning of this build is seen.
cmake --build "$dir" --target clean >/dev/null
cmake --build "$dir" -j6 --target deb >>"$log" 2>&1 || { cat "$log"; exit 1; }
if grep -nE "warning:|CMake Warning" "$log"; then
  echo "FAIL: the Release build warns (above; the whole output is in $log)" >&2
  exit 1
fi
debs=("$dir"/quillseal-verifier_*.deb)
deb=${debs[0]}
app=$(sed -n 's/^app=//p' "$dir/packaging/configured.txt")
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Section Priority Maintainer Homepage Depends Recommends

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

echo "== files"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#')
expected=(
  /usr/bin/qlver /usr/bin/qlcheck /usr/bin/qlxreg
  /usr/share/quillseal-verifier/trust.db
  /usr/share/quillseal-verifier/help/index.html
  /usr/share/quillseal-verifier/res/program_icon_32.png
  "/usr/share/applications/$app.desktop"
  "/usr/share/metainfo/$app.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$app.svg"
  /usr/share/man/man1/qlver.1.gz /usr/share/man/man1/qlcheck.1.gz /usr/share/man/man1/qlxreg.1.gz
  /usr/share/bash-completion/completions/qlcheck
  /usr/share/doc/quillseal-verifier/copyright
  /usr/share/doc/quillseal-verifier/changelog.Debian.gz
)
for s in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${s}x${s}/apps/$app.png")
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
  lintian "$deb" >/dev/null 2>&1 ||
    fail "lintian reports errors (the Maintainer is DEBFULLNAME <DEBEMAIL>, else you at this host; set them, or -DQLX_MAINTAINER=...)"
else
  fail "lintian is not installed (scripts/deps.sh --package installs it)"
fi

echo "== shipped files"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop || fail "desktop-file-validate"
# An id that is no reverse domain name (the default: the project owns no
# domain) is the one thing the validator may note.
rdns=()
[[ $app == *.* ]] || rdns=(--override=cid-desktopapp-is-not-rdns=info)
appstreamcli validate --no-net "${rdns[@]}" "$unpacked"/usr/share/metainfo/*.xml || fail "appstreamcli validate"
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
