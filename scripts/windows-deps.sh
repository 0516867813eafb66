#!/usr/bin/env bash
# windows-deps.sh [--cmake-args]: builds the libraries the Windows build needs
# and Debian does not package for mingw-w64 — wxWidgets 3.2 for Windows
# (wxMSW) with libpng for the pictures, and libarchive for the unzip
# component — from Debian's own source packages, cross-built
# static with the same mingw-w64 toolchain (x86_64-w64-mingw32, posix threads)
# and zlib for mingw (libz-mingw-w64-dev).
#
# The sources come through a private source list made from the machine's own
# /etc/apt/sources.list.d/debian.sources (the same URIs, suites, components
# and keys, as deb-src), with apt's lists and caches of its own, so that the
# machine's apt state stays untouched.
#
# Each library is installed into a folder of the cache outside the clone,
#   ${QLX_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/quillseal-windows-deps}/
#     <package>-<version>-<hash of the options and the compiler>/
# and built only when that folder is missing or unfinished, so later runs on
# the same machine reuse it. Progress goes to standard error; with
# --cmake-args standard output gets the CMake arguments that point a
# configure at the libraries, one per line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

print_cmake_args=0
for arg in "$@"; do
  case $arg in
    --cmake-args) print_cmake_args=1 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "windows-deps.sh: unknown argument: $arg" >&2; exit 64 ;;
  esac
done

triplet=x86_64-w64-mingw32
export CC=$triplet-gcc-posix CXX=$triplet-g++-posix
export AR=$triplet-ar RANLIB=$triplet-ranlib STRIP=$triplet-strip
export RC=$triplet-windres WINDRES=$triplet-windres
toolchain=$top/cmake/mingw-w64-x86_64.cmake
cache=${QLX_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillseal-windows-deps}
jobs=${QLX_JOBS:-$(nproc)}
[[ $jobs -gt 6 ]] && jobs=6
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

log() { echo "== $*" >&2; }
die() { echo "windows-deps.sh: $*" >&2; exit 1; }

# ---- sources through a private apt state ---------------------------------

apt_dir=$cache/apt
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.sources"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Debug::NoLocking=1"
)
# As root apt downloads as its sandbox user, who cannot write our folders.
[[ $(id -u) -eq 0 ]] && apt_opts+=(-o "APT::Sandbox::User=root")

# The machine's deb entries, as deb-src, with nothing but the fields copied:
# continuation lines (an inline key) stay with their field.
write_source_list() {
  local machine=/etc/apt/sources.list.d/debian.sources
  [[ -r $machine ]] || die "cannot read $machine (the machine's Debian sources)"
  awk '
    function flush() {
      if (is_deb && uris != "" && suites != "") {
        printf "Types: deb-src\nURIs: %s\nSuites: %s\n", uris, suites
        if (components != "") printf "Components: %s\n", components
        if (signed != "") printf "Signed-By: %s\n", signed
        printf "\n"
      }
      is_deb = 0; uris = suites = components = signed = ""; field = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (field == "signed-by") signed = signed "\n" $0; next }
    {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
      if (field == "types") { n = split(value, t, /[ \t]+/); for (i = 1; i <= n; i++) if (t[i] == "deb") is_deb = 1 }
      else if (field == "uris") uris = value
      else if (field == "suites") suites = value
      else if (field == "components") components = value
      else if (field == "signed-by") signed = value
    }
    END { flush() }
  ' "$machine" > "$apt_dir/sources.sources.new"
  grep -q '^Types: deb-src' "$apt_dir/sources.sources.new" || die "no deb entry in $machine"
  mv "$apt_dir/sources.sources.new" "$apt_dir/sources.sources"
}

apt_ready=0
apt_prepare() {
  [[ $apt_ready -eq 1 ]] && return
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  write_source_list
  # The index is fetched again once a day; without the network an older one
  # still names the versions to build.
  if [[ -z $(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 -print -quit) ]]; then
    log "apt-get update (private source list)"
    if ! apt-get "${apt_opts[@]}" -qq update >&2; then
      [[ -n $(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -print -quit) ]] ||
        die "apt-get update failed and no earlier source index exists"
      log "apt-get update failed; using the earlier source index"
    fi
  fi
  apt_ready=1
}

# source_version PACKAGE: the version apt-get source would fetch.
source_version() {
  apt_prepare
  local dsc
  dsc=$(cd "$apt_dir" && apt-get "${apt_opts[@]}" source --print-uris -qq "$1" 2>/dev/null |
        awk '{ gsub("\x27", "", $2); if ($2 ~ /\.dsc$/) print $2 }' | head -n 1)
  [[ -n $dsc ]] || die "no source package $1 in the private source list"
  dsc=${dsc%.dsc}
  echo "${dsc#*_}"
}

# fetch_source PACKAGE VERSION DIR: downloads and unpacks (with Debian's
# patches applied) into DIR/src; the checksums are those of the signed index.
fetch_source() {
  local pkg=$1 version=$2 dir=$3
  apt_prepare
  rm -rf "$dir/download" "$dir/src"
  mkdir -p "$dir/download"
  log "apt-get source --download-only $pkg=$version"
  (cd "$dir/download" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$version" >&2)
  local dsc
  dsc=$(find "$dir/download" -maxdepth 1 -name "${pkg}_*.dsc" -print -quit)
  [[ -n $dsc ]] || die "apt-get source left no .dsc for $pkg"
  dpkg-source --no-copy -x "$dsc" "$dir/src" >&2
  rm -rf "$dir/download"
}

# dep_folder PACKAGE VERSION OPTIONS...: the cache folder for these options.
dep_folder() {
  local pkg=$1 version=$2; shift 2
  local hash
  hash=$( { printf '%s\n' "$@"; $CXX --version | head -n 1; } | sha256sum | cut -c1-12)
  echo "$cache/$pkg-$version-$hash"
}

# A CMake toolchain for the libraries: the same compilers as the project's
# toolchain file, without its definitions for our own code; the libraries'
# own find_package calls see the mingw root and the folders built before.
deps_toolchain() {
  local file=$1; shift
  {
    echo "set(CMAKE_SYSTEM_NAME Windows)"
    echo "set(CMAKE_SYSTEM_PROCESSOR x86_64)"
    echo "set(CMAKE_C_COMPILER $CC)"
    echo "set(CMAKE_CXX_COMPILER $CXX)"
    echo "set(CMAKE_RC_COMPILER $RC)"
    echo "set(CMAKE_FIND_ROOT_PATH /usr/$triplet $*)"
    echo "set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)"
    echo "set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)"
    echo "set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)"
    echo "set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"
  } > "$file"
}

# build_dep PACKAGE OUT_VAR BUILD_FUNCTION OPTIONS...: the cache folder of
# PACKAGE for these options, built by BUILD_FUNCTION SRC PREFIX OPTIONS...
# when it is not there yet. A folder counts only when its stamp is written,
# after a whole install, so an interrupted build is built again.
build_dep() {
  local pkg=$1 out_var=$2 build=$3; shift 3
  local version prefix
  version=$(source_version "$pkg")
  prefix=$(dep_folder "$pkg" "$version" "$@")
  if [[ ! -f $prefix/.quillseal-built ]]; then
    log "$pkg $version for Windows into $prefix"
    local work=$prefix.work
    rm -rf "$prefix" "$work"
    mkdir -p "$work"
    fetch_source "$pkg" "$version" "$work"
    local start=$SECONDS
    "$build" "$work/src" "$prefix" "$@"
    printf '%s\n' "$pkg $version" "$@" > "$prefix/.quillseal-built"
    rm -rf "$work"
    log "$pkg built in $((SECONDS - start)) s"
  else
    log "$pkg $version for Windows: cached in $prefix"
  fi
  printf -v "$out_var" '%s' "$prefix"
}

# ---- libpng (the pictures are PNG; Debian's wxWidgets source has no copy) --

build_png() {
  local src=$1 prefix=$2; shift 2
  deps_toolchain "$src/../toolchain.cmake"
  cmake -S "$src" -B "$src/../build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$src/../toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >&2
  cmake --build "$src/../build" -j "$jobs" >&2
  cmake --install "$src/../build" >&2
}
png_options=(
  -DCMAKE_BUILD_TYPE=Release -DPNG_SHARED=OFF -DPNG_STATIC=ON
  -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DSKIP_INSTALL_PROGRAMS=ON
  -DSKIP_INSTALL_FILES=ON
)

# ---- wxWidgets for Windows ------------------------------------------------

build_wx() {
  local src=$1 prefix=$2; shift 2
  local options=() o
  for o in "$@"; do [[ $o == png=* ]] || options+=("$o"); done
  mkdir -p "$src/../build"
  (
    cd "$src/../build"
    "$src/configure" --host=$triplet --build="$(gcc -dumpmachine)" \
      --prefix="$prefix" "${options[@]}" \
      CPPFLAGS="-I$png_prefix/include" LDFLAGS="-L$png_prefix/lib" >&2
    make -j "$jobs" >&2
    make install >&2
  )
}

# What the programs use: document/view, the HTML help, toolbar, image list,
# file and folder dialogs (with the customize hook), clipboard, drag and
# drop, accessibility, the UI-action simulator of the window tests. Left out
# so that a fresh machine builds it soon: XML and XRC, media, web view,
# styled and rich text, property grid, ribbon, AUI, OpenGL, networking.
wx_options=(
  --with-msw --disable-shared --without-subdirs --disable-tests
  --disable-dependency-tracking --disable-precomp-headers
  --with-zlib=sys --with-libpng=sys --without-libjpeg --without-libtiff
  --without-liblzma --without-libcurl --with-expat=no --with-regex=builtin
  --disable-xrc --disable-aui --disable-propgrid --disable-ribbon
  --disable-stc --disable-richtext --disable-mediactrl --disable-webview
  --without-opengl --disable-webrequest --disable-sockets --disable-protocols
  --disable-url --disable-fs_inet --disable-joystick
  --enable-docview --enable-html --enable-htmlhelp --enable-help
  --enable-toolbar --enable-imaglist --enable-filedlg --enable-dirdlg
  --enable-clipboard --enable-dnd --enable-accessibility --enable-uiactionsim
)

# ---- libarchive (the unzip component) -------------------------------------

build_archive() {
  local src=$1 prefix=$2; shift 2
  deps_toolchain "$src/../toolchain.cmake"
  cmake -S "$src" -B "$src/../build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$src/../toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >&2
  cmake --build "$src/../build" -j "$jobs" --target archive_static >&2
  # Only the static library and the headers: no DLL beside the programs.
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$src/../build/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$prefix/include/"
}
# Zip and its Deflate through mingw zlib; Windows' own CNG for encrypted
# members; nothing else.
archive_options=(
  -DCMAKE_BUILD_TYPE=Release -DENABLE_ZLIB=ON -DENABLE_CNG=ON
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF
  -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF
  -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF
  -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_TAR=OFF -DENABLE_CPIO=OFF
  -DENABLE_CAT=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF
  -DENABLE_TEST=OFF -DENABLE_WERROR=OFF
  # The static zlib; and the answer of a check that would run a Windows
  # program (CMake 3.25's try_run crashes when cross-building): Debian's
  # mingw zlib uses the C calling convention, not ZLIB_WINAPI.
  -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_WINAPI=OFF
  -DZLIB_WINAPI_WITH_LIB=/usr/$triplet/lib/libz.a
)

[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

for tool in "$CC" "$CXX" "$RC" apt-get dpkg-source cmake ninja make; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/deps.sh --windows installs it)"
done
[[ -f /usr/$triplet/lib/libz.a ]] || die "zlib for mingw is missing (libz-mingw-w64-dev)"
# One build at a time per cache: a second run waits, then finds it built.
exec 9>"$cache/.lock"
flock 9

build_dep libpng1.6 png_prefix build_png "${png_options[@]}"
# The picture library's folder is part of wxWidgets' options: a new libpng
# builds wxWidgets again.
build_dep wxwidgets3.2 wx_prefix build_wx "${wx_options[@]}" "png=$png_prefix"
build_dep libarchive archive_prefix build_archive "${archive_options[@]}"

if [[ $print_cmake_args -eq 1 ]]; then
  echo "-DwxWidgets_CONFIG_EXECUTABLE=$wx_prefix/bin/wx-config"
  echo "-DQLX_WINDOWS_DEPS=$png_prefix;$wx_prefix;$archive_prefix"
fi
