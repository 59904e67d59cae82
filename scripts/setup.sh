#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds every program, and runs the main job:
# a build of the index over the sample databases in examples/ and a search, printed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

step "Installing missing Debian packages"
"$root/scripts/install-deps.sh"

step "Building natively (palmdex-cli, palmdex, palmdex-headless, tools)"
configure_and_build native

step "Cross-building for Windows (palmdexw.exe, palmdex-cli.exe)"
configure_and_build mingw

demo="$root/build/demo"
rm -rf "$demo" && mkdir -p "$demo"
cli="$root/build/native/cli/palmdex-cli"

step "Building the index of the sample databases (drive C: is examples/, default settings)"
"$cli" -C "$demo" --drive "C=$root/examples" build

step "Searching for \"key\""
"$cli" -C "$demo" search key

printf '\nThe index is in %s (palmdex.xdb, palmdex.ydb).\n' "$demo"
