#!/usr/bin/env bash
# deb_in_chroot.sh DEB VERSION WORK_DIR
# Installs the Debian package on a fresh Debian 12 as a user would, with apt-get and nothing
# else: a minimal root made by debootstrap in WORK_DIR/chroot, then
# `apt-get install ./palmdex_….deb` inside it (without recommended packages, so that the
# declared dependencies alone must do). There it runs palmdex-cli --version, a build and a
# search over the packaged samples, palmdex --version (which loads SDL2) and palmdex-headless.
# The index files as they go onto the palmtop's card, and palmdex-headless's screen and output
# for "k e y" over them, are left in WORK_DIR/deb-card/ (palmdex.xdb, palmdex.ydb, key.pbm,
# key.out) for the check of the palmtop zip (palmtop_in_dosbox.sh); that folder is emptied first.
#
# Needs root (or sudo), debootstrap and a Debian mirror (PALMDEX_DEBIAN_MIRROR, which
# scripts/package.sh sets to the one this machine's apt uses; default
# http://deb.debian.org/debian). Without one of them the check says so and is skipped
# (status 0); a failure inside the fresh root is a failure.
set -euo pipefail

deb=$(realpath "$1")
version=$2
work=$(realpath -m "$3")
mirror=${PALMDEX_DEBIAN_MIRROR:-http://deb.debian.org/debian}

fail() { echo "deb_in_chroot: FAIL: $*" >&2; exit 1; }
skip() { echo "deb_in_chroot: SKIPPED: $*"; exit 0; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "needs root or sudo without a password for debootstrap and chroot"
  as_root=(sudo -n)
fi
command -v debootstrap >/dev/null || skip "debootstrap is not installed"

root="$work/chroot"
log="$work/chroot.log"
card="$work/deb-card"
rm -rf "$card"
mkdir -p "$work"
# Nothing is ever mounted inside the root, so removing it removes only its own files.
remove_root() { "${as_root[@]}" rm -rf --one-file-system "$root"; }
remove_root
trap remove_root EXIT

echo "deb_in_chroot: debootstrap --variant=minbase bookworm from $mirror"
if ! "${as_root[@]}" debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1; then
  tail -n 5 "$log"
  skip "debootstrap could not make a Debian 12 root from $mirror (no network?); log: $log"
fi

"${as_root[@]}" cp "$deb" "$root/tmp/"
inside() { "${as_root[@]}" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
             HOME=/root LC_ALL=C.UTF-8 /bin/sh -ec "$1"; }

echo "deb_in_chroot: apt-get install ./$(basename "$deb")"
inside "cd /tmp && apt-get update -q && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >>"$log" 2>&1 ||
  { tail -n 20 "$log"; fail "apt-get install did not install the package; log: $log"; }

said=$(inside "palmdex-cli --version") || fail "palmdex-cli --version failed"
[ "$said" = "palmdex-cli $version" ] || fail "palmdex-cli --version says '$said'"
said=$(inside "palmdex --version") || fail "palmdex --version failed (is SDL2 there?)"
[ "$said" = "palmdex $version" ] || fail "palmdex --version says '$said'"

echo "deb_in_chroot: a build and a search over the packaged samples"
# The samples' own settings (patterns relative to the folder), and the default ones with the
# drive map, as the manual page shows them.
answer=$(inside "cp -r /usr/share/doc/palmdex/examples /tmp/samples && cd /tmp/samples &&
                 palmdex-cli build >build.log && palmdex-cli search key") ||
  fail "build or search in a copy of the samples failed"
echo "$answer"
grep -q "^=> KEY " <<<"$answer" || fail "the search for key did not land on KEY"
grep -q "house \*\*\*key is under the mat" <<<"$answer" || fail "the search shows no excerpt"
inside "mkdir /tmp/mapped && palmdex-cli -C /tmp/mapped --drive C=/usr/share/doc/palmdex/examples build >/dev/null &&
        cmp /tmp/mapped/palmdex.ydb /tmp/samples/palmdex.ydb && cmp /tmp/mapped/palmdex.xdb /tmp/samples/palmdex.xdb" ||
  fail "the build with the default patterns and --drive differs from the one in the samples"
# The index alone, as it is copied onto the card for PALMDEX.COM.
inside "mkdir /tmp/card && cp /tmp/samples/palmdex.xdb /tmp/samples/palmdex.ydb /tmp/card/ &&
        palmdex-headless -C /tmp/card --keys 'k e y' --screenshot /tmp/key.pbm >/tmp/key.out &&
        test -s /tmp/key.pbm" ||
  fail "palmdex-headless did not show the index"
mkdir -p "$card"
for file in card/palmdex.xdb card/palmdex.ydb key.pbm key.out; do
  "${as_root[@]}" cat "$root/tmp/$file" >"$card/$(basename "$file")"
done
echo "deb_in_chroot: PASS"
