#!/usr/bin/env bash
# deps.sh [--package | --windows] [--print]: installs the Debian packages
# that building and testing need (with --package also those of
# scripts/package.sh; with --windows instead the set for the Windows build and
# its tests under Wine: scripts/build-windows.sh, scripts/test-windows.sh),
# when missing. As root it installs them; otherwise it says what to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev
  libwxgtk3.2-dev libgtk-3-dev libarchive-dev
  zlib1g-dev zip unzip python3
  xvfb xdotool xclip imagemagick x11-utils xauth fonts-dejavu-core
  desktop-file-utils appstream groff-base man-db mandoc
  at-spi2-core dbus-daemon python3-pyatspi
)
# scripts/package.sh also needs Debian's packaging tools and lintian.
if [[ "${1:-}" == "--package" ]]; then
  packages+=(dpkg-dev lintian file)
  shift
fi
windows_packages=(
  cmake ninja-build googletest
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  dpkg-dev make
  wine64 xvfb
)
# The release: packed with zip; its test unpacks it, runs it on a private X
# server and takes screenshots.
windows_packages+=(zip unzip xvfb imagemagick)
if [[ "${1:-}" == "--windows" ]]; then packages=("${windows_packages[@]}"); shift; fi
if [[ "${1:-}" == "--print" ]]; then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this command again:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
