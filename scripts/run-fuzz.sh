#!/usr/bin/env bash
# Builds the libFuzzer target for database files (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time over a copy of the seed corpus: the
# sample databases in examples/ and, when present, the real files beside the clone.
# Exits non-zero when the fuzzer finds a crash, a leak or a timeout.
#   FUZZ_SECONDS   how long to fuzz (default 60)
#   FUZZ_BUILD     the build folder (default build/fuzz)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j8 --target db_export_fuzz

corpus="$build/db_export_corpus"
artifacts="$build/db_export_artifacts"
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
copy_seeds() {  # folder, prefix
  [ -d "$1" ] || return 0
  find "$1" -type f -iname '*.?db' -print0 |
    while IFS= read -r -d '' f; do cp "$f" "$corpus/$2-$(basename "$f")"; done
}
copy_seeds "$root/examples" examples
copy_seeds "$root/../shared/realdata" realdata
echo "Seeds: $(ls "$corpus" | wc -l)"

# The target keeps its input in memory: a temporary folder of its own must stay empty.
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
cd "$build"
TMPDIR="$temp" "$build/fuzz/db_export_fuzz" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
if [ -n "$(ls -A "$temp")" ]; then
  echo "The fuzz target left files in its temporary folder:"
  ls -A "$temp"
  exit 1
fi
