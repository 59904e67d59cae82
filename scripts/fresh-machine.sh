#!/usr/bin/env bash
# scripts/fresh-machine.sh [WORK_DIR]
# Does what the README tells a newcomer, on a machine that has nothing yet: makes a fresh
# Debian 12 (debootstrap, minbase variant, from this machine's Debian mirror) in
# WORK_DIR/root (default build/fresh-machine/root), clones this repository's current commit
# into it at /src with a plain `git clone`, and there runs scripts/setup.sh, then
# scripts/test.sh, as root, each with its output on the console and in WORK_DIR/setup.log and
# WORK_DIR/test.log.
#
# Exit status: 0 when both passed, 1 when either failed (a missing install step included), and
# 75 with one line saying why when a fresh machine cannot be made here (no root or sudo, no
# debootstrap, no mirror); the caller decides what to do instead.
# The root is removed at the end, whichever way the run ends; the logs stay.
set -euo pipefail
source "$(dirname "$0")/common.sh"

case "${1:-}" in
  -h | --help)
    sed -n '2,13s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
esac
work=$(realpath -m "${1:-$root/build/fresh-machine}")
chroot_dir="$work/root"
cannot=75

not_here() {
  echo "fresh-machine: cannot make a fresh Debian 12 here: $*"
  exit "$cannot"
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || not_here "needs root or sudo without a password"
  as_root=(sudo -n)
fi
command -v debootstrap >/dev/null || not_here "debootstrap is not installed"
command -v git >/dev/null || not_here "git is not installed"
commit=$(git -C "$root" rev-parse HEAD 2>/dev/null) || not_here "$root is not a git clone"
mirror=$(debian_mirror)

# Ends the processes still running in the root (a Wine server, an X server a test left behind),
# each by its id, unmounts whatever is mounted inside it, innermost first (also what a run that
# was killed left mounted), and removes the root without crossing into anything still mounted.
mounts_inside() { awk -v top="$chroot_dir/" 'index($2, top) == 1 { print $2 }' /proc/mounts | sort -r; }
clean_up() {
  local pid point
  for pid in /proc/[0-9]*; do
    if [ "$("${as_root[@]}" readlink "$pid/root" 2>/dev/null)" = "$chroot_dir" ]; then
      "${as_root[@]}" kill -KILL "${pid#/proc/}" 2>/dev/null || true
    fi
  done
  for point in $(mounts_inside); do
    "${as_root[@]}" umount "$point" 2>/dev/null || "${as_root[@]}" umount -l "$point" || true
  done
  if [ -d "$chroot_dir" ]; then
    if [ -n "$(mounts_inside)" ]; then
      echo "fresh-machine: something is still mounted under $chroot_dir; it is left in place" >&2
    else
      "${as_root[@]}" rm -rf --one-file-system "$chroot_dir"
    fi
  fi
}
trap clean_up EXIT
trap 'exit 130' INT TERM

mkdir -p "$work"
clean_up
start=$SECONDS
echo "==> A fresh Debian 12 (debootstrap --variant=minbase bookworm from $mirror)"
if ! "${as_root[@]}" debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" \
  >"$work/debootstrap.log" 2>&1; then
  tail -n 5 "$work/debootstrap.log"
  not_here "debootstrap could not make a Debian 12 root from $mirror (log: $work/debootstrap.log)"
fi
echo "    made in $((SECONDS - start))s"

"${as_root[@]}" mount -t proc proc "$chroot_dir/proc"
"${as_root[@]}" mount -t sysfs sysfs "$chroot_dir/sys"
"${as_root[@]}" mount -t devpts -o newinstance,ptmxmode=0666 devpts "$chroot_dir/dev/pts"
"${as_root[@]}" mount -t tmpfs -o mode=1777 tmpfs "$chroot_dir/dev/shm"
# The name server of this machine, so that apt-get reaches the mirror from inside.
"${as_root[@]}" cp -L /etc/resolv.conf "$chroot_dir/etc/resolv.conf"

echo "==> git clone of $commit at /src"
"${as_root[@]}" git clone -q --no-hardlinks "$root" "$chroot_dir/src"
# A detached HEAD is on no branch that the clone copied.
"${as_root[@]}" git -C "$chroot_dir/src" fetch -q "$root" HEAD
"${as_root[@]}" git -C "$chroot_dir/src" -c advice.detachedHead=false checkout -q "$commit"

# A login's environment and nothing of this one's.
inside() {
  "${as_root[@]}" chroot "$chroot_dir" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
    /bin/bash -c "cd /src && $1"
}
status=0
for script in setup test; do
  echo "==> scripts/$script.sh in the fresh Debian 12"
  step_start=$SECONDS
  set +o errexit
  inside "scripts/$script.sh" 2>&1 | tee "$work/$script.log"
  status=${PIPESTATUS[0]}
  set -o errexit
  echo "    scripts/$script.sh: status $status ($((SECONDS - step_start))s)"
  [ "$status" -eq 0 ] || break
done
if [ "$status" -eq 0 ]; then
  echo "fresh-machine: setup.sh and test.sh passed on a fresh Debian 12 ($((SECONDS - start))s in all)"
else
  echo "fresh-machine: FAILED on a fresh Debian 12 (logs in $work)"
  status=1
fi
exit "$status"
