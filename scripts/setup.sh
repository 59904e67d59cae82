#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds every program, and runs the main job:
# a build of the index over the sample databases in examples/ and a search, printed.
# One line per step; the steps' own output goes to build/logs/, and the log of a step that
# fails is printed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

run_step "Installing missing Debian packages" install-deps "$root/scripts/install-deps.sh"
run_step "Building natively (palmdex-cli, palmdex, palmdex-headless, PALMDEX.COM, PALMIDX.COM, tools, tests)" build-native \
  checked_build native
# The DOS programs are built in the build folder; the README finds them in build/dos/.
if [ -f "$root/build/native/dos/PALMDEX.COM" ]; then
  mkdir -p "$root/build/dos"
  cp "$root/build/native/dos/PALMDEX.COM" "$root/build/native/dos/PALMIDX.COM" \
    "$root/build/native/dos/LXBIOS.COM" "$root/build/dos/"
fi
run_step "Cross-building for Windows (palmdexw.exe, palmdex-cli.exe)" build-mingw \
  checked_build mingw

demo="$root/build/demo"
rm -rf "$demo" && mkdir -p "$demo"
cli="$root/build/native/cli/palmdex-cli"

run_step "Building the index of the sample databases (drive C: is examples/, default settings)" \
  index-samples "$cli" -C "$demo" --drive "C=$root/examples" build

printf '==> Searching for "key"\n\n'
"$cli" -C "$demo" search key

printf '\nThe index is in %s (palmdex.xdb, palmdex.ydb); the logs are in %s.\n' "$demo" "$log_dir"
if [ -f "$root/build/dos/PALMDEX.COM" ]; then
  printf 'The palmtop programs and the stand-in for a PC are %s, %s and %s.\n' \
    "$root/build/dos/PALMDEX.COM" "$root/build/dos/PALMIDX.COM" "$root/build/dos/LXBIOS.COM"
fi
