#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake git pkg-config coreutils strace clang-format
  googletest libgtest-dev
  clang libclang-rt-dev llvm
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 fonts-wine fonts-liberation xvfb x11-utils xdotool imagemagick
  libsdl2-dev
  bcc bin86 elks-libc dosbox dosfstools mtools
  lx-gdb
  sqlite3 libsqlite3-dev
  dpkg-dev file groff-base debootstrap
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
