#!/usr/bin/env bash
# identity_test.sh BUILD SOURCE: what the installed files say about the
# product is true. Installs BUILD into a temporary folder (its configured GNU
# folders, prefix /usr) and checks the licence (LICENSE, the machine-readable
# copyright file, the AppStream data, --version and the About box's text),
# the application id (one setting, carried by every file that names it), that
# nothing shipped holds a placeholder (a reserved domain, a made-up licence,
# an unconfigured template), the home page only when one was configured, who
# built the package, and qlver --help and --version without a display.
set -euo pipefail
build=$1
src=$2
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
own_world identity-test
configured() { sed -n "s/^$1=//p" "$build/packaging/configured.txt"; }

app=$(configured app)
homepage=$(configured homepage)
bindir=$(configured bindir)
datadir=$(configured datadir)
[[ -n $app && -n $bindir && -n $datadir ]] || { echo "FAIL: $build/packaging/configured.txt lacks the settings"; exit 1; }
DESTDIR=$work/dest cmake --install "$build" --prefix /usr >"$work/install.log"
root=$work/dest/usr
share=$root/$datadir
docdir=$root/$(configured docdir)
notice="Licensed under the Apache License, Version 2.0."

echo "== licence"
cmp -s "$src/LICENSE" /usr/share/common-licenses/Apache-2.0 || fail "LICENSE is not the Apache License 2.0's text"
python3 - "$docdir/copyright" <<'PY' || status=1
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
paragraphs = []
for block in re.split(r"\n\s*\n", text.strip()):
    fields, key = {}, None
    for line in block.split("\n"):
        if line[:1] in (" ", "\t"):
            fields[key] += "\n" + line.strip()
        else:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    paragraphs.append(fields)
problems = []
if paragraphs[0].get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the first paragraph names no machine-readable format")
files = [p for p in paragraphs if "Files" in p]
if not files or any(p.get("License", "").split("\n")[0] != "Apache-2.0" for p in files):
    problems.append("not every Files paragraph is under License: Apache-2.0")
if not any(p.get("Files") == "*" for p in files):
    problems.append("no Files: * paragraph")
licences = [p for p in paragraphs if "License" in p and "Files" not in p]
if not any(p["License"].startswith("Apache-2.0\n") and "/usr/share/common-licenses/Apache-2.0" in p["License"]
           for p in licences):
    problems.append("no License: Apache-2.0 paragraph pointing to /usr/share/common-licenses/Apache-2.0")
for p in problems:
    print("FAIL: copyright: " + p)
sys.exit(1 if problems else 0)
PY
grep -qx "  <project_license>Apache-2.0</project_license>" "$share/metainfo/$app.metainfo.xml" ||
  fail "the AppStream data does not say Apache-2.0"
for program in qlver qlcheck; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$bindir/$program" --version) || fail "$program --version failed"
  [[ $out == "$program (Quillseal Verifier) "*$'\n'"$notice" ]] || fail "$program --version says: $out"
done
# The About box's maker line ends in the notice (one literal in the program).
grep -aqF "Corvanta"$'\n'"$notice" "$root/$bindir/qlver" || fail "the About box does not say the licence"

echo "== application id: $app"
desktop=$share/applications/$app.desktop
metainfo=$share/metainfo/$app.metainfo.xml
[[ $(ls "$share/applications") == "$app.desktop" ]] || fail "menu entries: $(ls "$share/applications")"
[[ $(ls "$share/metainfo") == "$app.metainfo.xml" ]] || fail "AppStream files: $(ls "$share/metainfo")"
for line in "Icon=$app" "StartupWMClass=$app"; do
  grep -qx "$line" "$desktop" || fail "the menu entry lacks $line"
done
for tag in "<id>$app</id>" "<launchable type=\"desktop-id\">$app.desktop</launchable>" "<icon type=\"stock\">$app</icon>"; do
  grep -qF "$tag" "$metainfo" || fail "the AppStream data lacks $tag"
done
icons=$(cd "$share/icons/hicolor" && find . -type f | sort)
[[ -n $icons ]] || fail "no icons installed"
while IFS= read -r icon; do
  [[ $(basename "$icon") == "$app".png || $(basename "$icon") == "$app".svg ]] || fail "icon of another name: $icon"
done <<<"$icons"
# The windows carry the id as their class: the entry hands it to the toolkit.
grep -aqF -- "--class=$app" "$root/$bindir/qlver" || fail "qlver does not give its windows the class $app"

echo "== placeholders"
placeholder='[.]example([^a-z0-9.-]|$)|example[.](com|org|net)([^a-z]|$)|proprietary|LicenseRef|All rights reserved'
template='@(QLX|CMAKE|PROJECT|CPACK)_[A-Z0-9_]+@'
hits=$( (grep -arlEi -- "$placeholder" "$work/dest"; grep -arlE -- "$template" "$work/dest") | sort -u || true)
[[ -z $hits ]] || fail "placeholders in: ${hits//$work\/dest/}"
while IFS= read -r f; do
  [[ -n $f ]] && grep -aohEi -- "$placeholder" "$f" | sort | uniq -c | sed "s|^|  ${f#"$work/dest"}: |"
done <<<"$hits"
# Every address in a shipped text file is one that exists: the licence's, the
# copyright format's, and the configured home page.
known=("http://www.apache.org/licenses/LICENSE-2.0" "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
[[ -n $homepage ]] && known+=("$homepage")
while IFS= read -r url; do
  found=0
  for k in "${known[@]}"; do [[ $url == "$k" ]] && found=1; done
  [[ $found -eq 1 ]] || fail "an address nobody vouches for: $url"
done < <(find "$work/dest" -type f \( -name '*.desktop' -o -name '*.xml' -o -name '*.html' -o -name copyright \
           -o -name '*.gz' -o -path '*completions*' \) -exec sh -c 'case "$1" in *.gz) zcat "$1";; *) cat "$1";; esac' _ {} \; |
         grep -oE 'https?://[^ "<>()]*[^ "<>().,]' | sort -u)

echo "== home page"
config=$build/deb/CPackConfig.cmake
if [[ -z $homepage ]]; then
  ! grep -q "<url" "$metainfo" || fail "the AppStream data names a URL though no home page was configured"
  ! grep -q "CPACK_DEBIAN_PACKAGE_HOMEPAGE" "$config" || fail "the package would name a home page"
else
  grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo" || fail "the AppStream data lacks the home page"
  grep -qF "set(CPACK_DEBIAN_PACKAGE_HOMEPAGE \"$homepage\")" "$config" || fail "the package lacks the home page"
fi

echo "== who built the package"
maintainer=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_MAINTAINER "\(.*\)")$/\1/p' "$config")
[[ -n $maintainer ]] || fail "no Maintainer in $config"
zcat "$docdir/changelog.Debian.gz" | grep -qF " -- $maintainer  " || fail "the changelog is not signed by $maintainer"
cat >"$work/maintainer.cmake" <<CM
include("$src/cmake/maintainer.cmake")
qlx_package_maintainer(m "\${OVERRIDE}")
message("\${m}")
CM
me=$(id -un)
gecos=$(getent passwd "$me" | cut -d: -f5 | cut -d, -f1)
echo 'cmake_host_system_information(RESULT h QUERY FQDN)
message("${h}")' >"$work/host.cmake"
if [[ -s /etc/mailname ]]; then host=$(head -1 /etc/mailname); else host=$(cmake -P "$work/host.cmake" 2>&1); fi
# name|DEBFULLNAME|DEBEMAIL|override|expected ("" expected: refused)
while IFS='|' read -r case fullname email override expected; do
  [[ -z $case ]] && continue
  got=$(env -u NAME -u EMAIL USER="$me" DEBFULLNAME="$fullname" DEBEMAIL="$email" \
        cmake -DOVERRIDE="$override" -P "$work/maintainer.cmake" 2>&1) && rc=0 || rc=$?
  if [[ -z $expected ]]; then
    [[ $rc -ne 0 ]] || fail "maintainer, $case: accepted as \"$got\""
  else
    [[ $rc -eq 0 && $got == "$expected" ]] || fail "maintainer, $case: \"$got\", not \"$expected\""
  fi
done <<TABLE
both variables|Ann Example|ann@mail.test||Ann Example <ann@mail.test>
name inside DEBEMAIL||Ann B. Example <ann@mail.test>||Ann B. Example <ann@mail.test>
DEBFULLNAME wins|Ann|Bob <bob@mail.test>||Ann <bob@mail.test>
name only, address from the host|Ann|||Ann <$me@$host>
neither: the building user at the host||||${gecos:-$me} <$me@$host>
the setting overrides||ann@mail.test|Build Farm <farm@build.test>|Build Farm <farm@build.test>
an address without a host||ann||
a name holding brackets|Ann <x>|ann@mail.test||
a setting without an address|||Build Farm|
TABLE

echo "== qlver --help and --version without a display"
qlver=$root/$bindir/qlver
for word in --help --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$qlver" "$word" 2>"$work/err.txt") && rc=0 || rc=$?
  [[ $rc -eq 0 ]] || fail "qlver $word exits $rc"
  [[ ! -s $work/err.txt ]] || fail "qlver $word wrote to standard error: $(cat "$work/err.txt")"
  case $word in
    --help) [[ $out == "Usage: qlver [FILE]"* ]] || fail "qlver --help printed: $out" ;;
    --version) [[ $out == "qlver (Quillseal Verifier) "* ]] || fail "qlver --version printed: $out" ;;
  esac
done
# Anything else, and these words after "--", are files: the window is wanted,
# which without a display fails, and nothing is printed on standard output.
for args in "-- --help" "-- --version" "-h" "--Help"; do
  # shellcheck disable=SC2086
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$qlver" $args 2>/dev/null) && rc=0 || rc=$?
  [[ $rc -ne 0 && -z $out ]] || fail "qlver $args answered without a window (exit $rc): $out"
done
finish "licence, application id, home page, maintainer and texts as configured; no placeholder"
