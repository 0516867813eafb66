#!/usr/bin/env bash
# install_dirs_test.sh BUILD SOURCE: a build of its own (BUILD/install-dirs-test,
# the shipped programs only) configured with GNU folders of its own: programs
# in lib/quillseal/bin, data in data/, manual pages in man/, documentation in
# doc/qlx/. Installed into a temporary prefix, every file lies in its folder,
# nothing in the default ones, and the installed qlcheck reads the Trusted
# List of its data folder, also after the prefix moved. It is also built with
# another application id and a home page, which identity_test.sh then finds
# in every file that carries them. Touches nothing outside BUILD and its
# temporary folder.
set -euo pipefail
build=$1
src=$2
tree=$build/install-dirs-test
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
own_world install-dirs

# Without the sanitizer flags of the calling build: only the folders matter.
env -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake -S "$src" -B "$tree" -G Ninja -DQLX_BUILD_TESTS=OFF \
  -DQLX_COMPONENTS="platform;crypto;signing;trust;verifier;cli" \
  -DCMAKE_INSTALL_BINDIR=lib/quillseal/bin -DCMAKE_INSTALL_DATADIR=data \
  -DCMAKE_INSTALL_MANDIR=man -DCMAKE_INSTALL_DOCDIR=doc/qlx \
  -DQLX_APPLICATION_ID=org.quillseal.TestVerifier -DQLX_HOMEPAGE=https://verifier.quillseal.test/ \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$tree" -j2 >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
DESTDIR=$work/dest cmake --install "$tree" --prefix /opt/qlx >"$work/install.log"
root=$work/dest/opt/qlx
app=$(sed -n 's/^app=//p' "$tree/packaging/configured.txt")

for f in lib/quillseal/bin/qlver lib/quillseal/bin/qlcheck lib/quillseal/bin/qlxreg \
         data/quillseal-verifier/trust.db data/quillseal-verifier/help/index.html \
         data/quillseal-verifier/res/program_icon_32.png \
         data/applications/$app.desktop data/metainfo/$app.metainfo.xml \
         data/icons/hicolor/scalable/apps/$app.svg data/bash-completion/completions/qlcheck \
         man/man1/qlcheck.1.gz doc/qlx/copyright doc/qlx/changelog.Debian.gz; do
  [[ -s $root/$f ]] || fail "not installed: $f"
done
for d in bin share; do
  [[ ! -e $root/$d ]] || fail "$d/ was made although no folder was configured there: $(cd "$root" && find "$d" | head -3)"
done

# The installed qlcheck finds its data folder through ../../../data/.
installed_list_is_read "$root" lib/quillseal/bin data/quillseal-verifier
# The verifier answers --version from there without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/elsewhere/prefix/lib/quillseal/bin/qlver" --version) ||
  fail "the installed qlver --version failed"
[[ $out == "qlver (Quillseal Verifier) "* ]] || fail "the installed qlver --version printed: $out"
# What its files say of the product follows the other id and the home page.
bash "$src/packaging/tests/identity_test.sh" "$tree" "$src" || fail "identity_test.sh on this build"
finish "configured GNU folders honoured; the programs find their data folder from theirs"
