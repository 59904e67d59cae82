#!/usr/bin/env bash
# deb_contents.sh DEB VERSION SOURCE_ROOT
# Lists the Debian package and checks what it holds, as dpkg would install it: its control
# fields (name, version, the SDL2 library among the dependencies), exactly the expected files
# (the three programs, their manual pages, the README and the samples), every program and page
# usable, and no path of the build machine (SOURCE_ROOT) in any file.
set -euo pipefail

deb=$(realpath "$1")
version=$2
source_root=$(realpath "$3")

fail() { echo "deb_contents: FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "deb_contents: $(basename "$deb")"
dpkg-deb --contents "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = palmdex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libsdl2-2.0-0 libc6 libstdc++6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends does not name $library: $depends"
done

# The file list, directories left out, against the one expected.
expected="./usr/bin/palmdex
./usr/bin/palmdex-cli
./usr/bin/palmdex-headless
./usr/share/doc/palmdex/README.md
./usr/share/doc/palmdex/examples/_dat/APPT.ADB
./usr/share/doc/palmdex/examples/_dat/NOTES.NDB
./usr/share/doc/palmdex/examples/_dat/PHONE.PDB
./usr/share/doc/palmdex/examples/_dat/SAMPLE.GDB
./usr/share/doc/palmdex/examples/palmdex.cfg
./usr/share/man/man1/palmdex-cli.1.gz
./usr/share/man/man1/palmdex-headless.1.gz
./usr/share/man/man1/palmdex.1.gz"
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "unexpected files:$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true)"
# Owned by root, programs executable, everything else read-only data.
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { exit 1 }' || fail "a file not owned by root"
dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ { next }
  { mode = ($6 ~ /^\.\/usr\/bin\//) ? "-rwxr-xr-x" : "-rw-r--r--"; if ($1 != mode) exit 1 }' ||
  fail "wrong permissions"

dpkg-deb --extract "$deb" "$scratch/root"
# The path as a whole path: at the start of a line or after a character that cannot be part of
# one, and followed by "/" (in a clone at /src, the README's "examples/src/" is no such path).
source_pattern="(^|[^[:alnum:]_.~/-])$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$source_root")/"
if grep -rlaE "$source_pattern" "$scratch/root"; then
  fail "the files above hold the build machine's path $source_root"
fi
for program in palmdex palmdex-cli; do
  said=$("$scratch/root/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done
"$scratch/root/usr/bin/palmdex-headless" --help >/dev/null || fail "palmdex-headless --help failed"
for page in "$scratch"/root/usr/share/man/man1/*.1.gz; do
  # Every warning groff has (-ww) is a fault of the page.
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  zcat "$page" | grep -q "palmdex $version" || fail "$(basename "$page") does not name version $version"
done
cmp -s "$scratch/root/usr/share/doc/palmdex/examples/_dat/APPT.ADB" "$source_root/examples/_dat/APPT.ADB" ||
  fail "the packaged samples differ from examples/_dat"
echo "deb_contents: PASS"
