#!/usr/bin/env bash
# build-windows.sh [FOLDER]: the Windows build (default build-windows/), made
# with Debian's mingw-w64 cross compiler: installs what is missing, builds
# GoogleTest for Windows from Debian's own sources (once, kept in FOLDER),
# configures (once) and builds: every program, the windows (qlver.exe,
# setup.exe) too unless QLX_WINDOWS_GUI=OFF. The programs land in FOLDER/bin/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-windows}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
toolchain=$top/cmake/mingw-w64-x86_64.cmake
"$top/scripts/deps.sh" --windows

# GoogleTest, built with the same toolchain; the stamp names the source
# package's version, so a new googletest is built again.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest=$dir/deps/googletest
if [[ "$(cat "$gtest/.version" 2>/dev/null)" != "$gtest_version" ]]; then
  echo "== GoogleTest $gtest_version for Windows" >&2
  rm -rf "$dir/deps/googletest-build" "$gtest"
  cmake -S /usr/src/googletest -B "$dir/deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$dir/deps/googletest-build" >/dev/null
  cmake --install "$dir/deps/googletest-build" >/dev/null
  echo "$gtest_version" > "$gtest/.version"
fi

deps=$("$top/scripts/windows-deps.sh" --cmake-args) && mapfile -t deps_args <<<"$deps"
# The programs with windows too, unless QLX_WINDOWS_GUI=OFF asks for the
# toolkit-free parts alone; a folder configured the other way is told anew.
gui=${QLX_WINDOWS_GUI:-ON}
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DGTest_DIR="$gtest/lib/cmake/GTest" -DQLX_WINDOWS_GUI="$gui" "${deps_args[@]}" >/dev/null
elif ! grep -qx "QLX_WINDOWS_GUI:BOOL=$gui" "$dir/CMakeCache.txt"; then
  cmake "$dir" -DQLX_WINDOWS_GUI="$gui" >/dev/null
fi
jobs=${QLX_JOBS:-$(nproc)}
[[ $jobs -gt 6 ]] && jobs=6
cmake --build "$dir" -j "$jobs" -- -k 0
