#!/usr/bin/env bash
# palmtop_in_dosbox.sh ZIP DEB WORK_DIR
# The palmtop zip as a user runs it on a PC: unpacked into a fresh folder outside the repository,
# with the index files that the Debian package's palmdex-cli built from its samples copied in
# beside PALMDEX.COM (as README.TXT says), then in DOSBox LXBIOS with the key script "k e y" and
# a PBM screen, and PALMDEX. The screen must equal, pixel for pixel, that of the packaged
# palmdex-headless for the same keys over the same index, its standard output too, and the
# errorlevel be 0. Nothing comes from the build tree.
#
# The index and the headless screen come from the .deb installed in a fresh Debian 12
# (WORK_DIR/deb-card/, left there by deb_in_chroot.sh). When that check was skipped, the .deb is
# unpacked here with dpkg-deb and its own palmdex-cli and palmdex-headless run on this machine.
# Says it is skipped when DOSBox is not installed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
zip=$(realpath "$1")
deb=$(realpath "$2")
work=$(realpath -m "$3")
keys="k e y"

fail() { echo "palmtop_in_dosbox: FAIL: $*" >&2; exit 1; }
command -v dosbox >/dev/null || { echo "palmtop_in_dosbox: SKIPPED: dosbox is not installed"; exit 0; }
source "$here/../dos/dosbox_run.sh"

mkdir -p "$work"
rm -f "$work/palmtop-screen.pbm"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
packaged="$work/deb-card"
if [ -s "$packaged/key.pbm" ]; then
  echo "palmtop_in_dosbox: the index and palmdex-headless's screen from the .deb in the fresh Debian 12"
else
  echo "palmtop_in_dosbox: no index from the fresh Debian 12 (that check was skipped);" \
    "the .deb's palmdex-cli and palmdex-headless, unpacked with dpkg-deb, run here"
  packaged="$folder/deb-card"
  dpkg-deb -x "$deb" "$folder/deb" || fail "cannot unpack $deb"
  mkdir "$packaged"
  "$folder/deb/usr/bin/palmdex-cli" -C "$packaged" \
    --drive "C=$folder/deb/usr/share/doc/palmdex/examples" build >"$folder/build.log" 2>&1 ||
    fail "the .deb's palmdex-cli could not build the index of its samples: $(cat "$folder/build.log")"
  "$folder/deb/usr/bin/palmdex-headless" -C "$packaged" --keys "$keys" \
    --screenshot "$folder/key.pbm" >"$folder/key.out" || fail "the .deb's palmdex-headless failed"
  mv "$folder/key.pbm" "$folder/key.out" "$packaged/"
fi

card="$folder/PALMDEX"
mkdir "$card"
(cd "$card" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
cp "$packaged/palmdex.xdb" "$packaged/palmdex.ydb" "$card/"
echo "palmtop_in_dosbox: $(basename "$zip") and the index in $card; in DOSBox: LXBIOS, PALMDEX, keys \"$keys\""
run_palmdex_in_dosbox "$card" "$work/palmtop-dosbox.log" "$keys"

screen=$(dos_file "$card" SCREEN.PBM)
[ -n "$screen" ] || fail "LXBIOS wrote no screen (DOSBox's output: $work/palmtop-dosbox.log)"
cp "$screen" "$work/palmtop-screen.pbm"
cmp -s "$screen" "$packaged/key.pbm" ||
  fail "the screen in DOSBox ($work/palmtop-screen.pbm) differs from palmdex-headless's"
status=$(dos_errorlevel "$card")
[ "$status" = 0 ] || fail "PALMDEX ended with errorlevel '${status}', not 0"
cmp -s "$(dos_file "$card" OUT.TXT)" "$packaged/key.out" ||
  fail "PALMDEX's output differs from palmdex-headless's"
echo "palmtop_in_dosbox: PASS"
