#!/usr/bin/env bash
# Builds the benchmarks (bench preset) and prints the table: our index build and lookups against
# SQLite FTS5 and a plain in-memory sort, over corpora of 10 thousand, 100 thousand and 1 million
# records. Corpora are generated once into build/bench/corpus-N/ and reused.
#
#   scripts/bench.sh                      all three sizes
#   scripts/bench.sh --sizes 10000,100000 skip the largest
#   scripts/bench.sh --repeat 5           median of 5 runs per build below 1M (default 3)
#
# The table goes to standard output (and build/bench/latest-table.txt); progress to standard error.
set -euo pipefail
source "$(dirname "$0")/common.sh"

step "Building the benchmark (bench preset)" >&2
cmake --preset bench -S "$root" >/dev/null
cmake --build "$root/build/bench" -j "$jobs" --target palmdex-bench >/dev/null
mkdir -p "$root/build/bench"
"$root/build/bench/bench/palmdex-bench" --root "$root/build/bench" "$@" \
  | tee "$root/build/bench/latest-table.txt"
