#!/usr/bin/env bash
# Builds the libFuzzer targets for database files (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time over a copy of the seed corpus: the
# sample databases in examples/ and, when present, the real files beside the clone.
#   db_export_fuzz             the reader and both exporters over one file
#   indexer_differential_fuzz  the desktop's and the palmtop's builders over one file: any
#                              difference in their logs, outcomes or files is a crash
# Exits non-zero when a fuzzer finds a crash, a leak or a timeout.
#   FUZZ_SECONDS   how long to fuzz each target (default 60)
#   FUZZ_TARGETS   which targets (default both)
#   FUZZ_BUILD     the build folder (default build/fuzz)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
targets=${FUZZ_TARGETS:-db_export_fuzz indexer_differential_fuzz}
# shellcheck disable=SC2086
cmake --build "$build" -j8 --target $targets

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
for target in $targets; do
  corpus="$build/${target%_fuzz}_corpus"
  artifacts="$build/${target%_fuzz}_artifacts"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  copy_seeds() {  # folder, prefix
    [ -d "$1" ] || return 0
    find "$1" -type f -iname '*.?db' -print0 |
      while IFS= read -r -d '' f; do cp "$f" "$corpus/$2-$(basename "$f")"; done
  }
  copy_seeds "$root/examples" examples
  copy_seeds "$root/../shared/realdata" realdata
  echo "$target: seeds: $(ls "$corpus" | wc -l)"

  # A target keeps its input in memory, or its working folders in the temporary folder for the
  # time it runs: the temporary folder must be empty again afterwards.
  (cd "$build" && TMPDIR="$temp" "$build/fuzz/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus")
  if [ -n "$(ls -A "$temp")" ]; then
    echo "The fuzz target $target left files in its temporary folder:"
    ls -A "$temp"
    exit 1
  fi
done
