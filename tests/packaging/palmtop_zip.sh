#!/usr/bin/env bash
# palmtop_zip.sh ZIP VERSION DOS_DIR
# Checks the palmtop zip: unpacked into a fresh folder it holds exactly PALMDEX.COM, PALMIDX.COM
# and LXBIOS.COM, byte for byte those of the DOS build in DOS_DIR, and README.TXT in DOS line ends
# and plain ASCII, with names the palmtop's DOS can copy (8.3, upper case), at the zip's root.
set -euo pipefail

zip=$(realpath "$1")
version=$2
dos_dir=$(realpath "$3")

fail() { echo "palmtop_zip: FAIL: $*" >&2; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
(cd "$folder" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"

actual=$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = $'LXBIOS.COM\nPALMDEX.COM\nPALMIDX.COM\nREADME.TXT' ] || fail "unexpected contents: $actual"
for program in PALMDEX.COM PALMIDX.COM LXBIOS.COM; do
  cmp "$folder/$program" "$dos_dir/$program" || fail "$program differs from $dos_dir/$program"
done
text="$folder/README.TXT"
LC_ALL=C grep -q '[^[:print:][:space:]]' "$text" && fail "README.TXT holds bytes that are not ASCII"
lines=$(tr -cd '\n' <"$text" | wc -c)
[ "$lines" -gt 0 ] || fail "README.TXT holds no line"
[ "$(grep -c $'\r$' "$text")" -eq "$lines" ] || fail "README.TXT has a line without CR LF"
[ "$(tr -cd '\r' <"$text" | wc -c)" -eq "$lines" ] || fail "README.TXT has a carriage return alone"
grep -q "^Palmdex $version " "$text" || fail "README.TXT does not name version $version"
echo "palmtop_zip: PASS"
