#!/usr/bin/env bash
# scripts/package.sh [--check]
# Builds the packages a user installs, with CMake's install rules and CPack, into build/packages/:
#   palmdex_VERSION_amd64.deb      palmdex-cli, palmdex, palmdex-headless, manual pages, samples
#   palmdex-VERSION-windows.zip    palmdexw.exe, palmdex-cli.exe, README.TXT, palmdex.cfg, _dat\
#   palmdex-VERSION-palmtop.zip    PALMDEX.COM, PALMIDX.COM, LXBIOS.COM, README.TXT; only when
#                                  the DOS build has made them in build/package/dos/ (skipped
#                                  with a message otherwise)
# The programs are built in build/package and build/package-mingw (Release, no tests).
#
# --check then tests the packages as a user would (tests/packaging/): the .deb's fields and
# files, its install with apt-get into a fresh Debian 12 root made by debootstrap and a build
# and a search there, the Windows zip unpacked outside the repository and run under Wine, and
# the palmtop zip's files, then the zip unpacked outside the repository with the index that the
# .deb's palmdex-cli built, in DOSBox (LXBIOS, PALMDEX), screen for screen against the .deb's
# palmdex-headless.
set -euo pipefail
source "$(dirname "$0")/common.sh"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  -h | --help)
    sed -n '2,16s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "package.sh: unknown argument '$1' (try --help)" >&2
    exit 2
    ;;
esac

"$root/scripts/install-deps.sh"

packages="$root/build/packages"
rm -rf "$packages"
mkdir -p "$packages"
dos_dir="$root/build/package/dos"

step "The Debian package"
configure_and_build package -DPALMDEX_DOS_DIR="$dos_dir"
(cd "$root/build/package" && cpack -B "$packages" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/package/CMakeCache.txt")
deb="$packages/palmdex_${version}_$(dpkg --print-architecture).deb"

step "The Windows zip"
configure_and_build package-mingw
(cd "$root/build/package-mingw" && cpack -B "$packages" >/dev/null)
windows_zip="$packages/palmdex-$version-windows.zip"

step "The palmtop zip"
palmtop_zip=""
if [ -f "$dos_dir/PALMDEX.COM" ] && [ -f "$dos_dir/PALMIDX.COM" ] && [ -f "$dos_dir/LXBIOS.COM" ]; then
  cmake --build "$root/build/package" --target palmtop_package_files >/dev/null
  cpack --config "$root/build/package/CPackPalmtopConfig.cmake" -B "$packages" >/dev/null
  palmtop_zip="$packages/palmdex-$version-palmtop.zip"
else
  echo "Skipped: the palmtop zip needs $dos_dir/PALMDEX.COM, PALMIDX.COM and LXBIOS.COM, which the DOS build makes."
fi
rm -rf "$packages/_CPack_Packages"
for file in "$deb" "$windows_zip" $palmtop_zip; do
  [ -f "$file" ] || { echo "package.sh: $file was not made" >&2; exit 1; }
done
ls -l "$packages"

[ "$check" -eq 1 ] || exit 0

work="$root/build/package-check"
step "Checking the Debian package's contents"
"$root/tests/packaging/deb_contents.sh" "$deb" "$version" "$root"
step "Installing the Debian package on a fresh Debian 12"
PALMDEX_DEBIAN_MIRROR=$(debian_mirror) "$root/tests/packaging/deb_in_chroot.sh" "$deb" "$version" "$work"
step "The Windows zip, unpacked outside the repository, under Wine"
"$root/tests/packaging/windows_zip.sh" "$windows_zip" "$version" "$work"
if [ -n "$palmtop_zip" ]; then
  step "The palmtop zip"
  "$root/tests/packaging/palmtop_zip.sh" "$palmtop_zip" "$version" "$dos_dir"
  step "The palmtop zip, unpacked outside the repository with the packaged index, in DOSBox"
  "$root/tests/packaging/palmtop_in_dosbox.sh" "$palmtop_zip" "$deb" "$work"
else
  echo "Skipped: the palmtop zip was not made (no DOS build)."
fi
step "The packages passed their checks"
