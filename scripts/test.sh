#!/usr/bin/env bash
# Runs every test: native, again under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# cross build under Wine (with its own Xvfb), and a bounded fuzz run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"

step "Native build and tests"
configure_and_build native -DPALMDEX_WERROR=ON
ctest --test-dir "$root/build/native" --output-on-failure -j "$jobs"

step "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build asan -DPALMDEX_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

step "Windows cross build and its tests under Wine"
configure_and_build mingw -DPALMDEX_WERROR=ON
ensure_display
ensure_wine_prefix
mkdir -p "$root/build/mingw/artifacts"
ctest --test-dir "$root/build/mingw" --output-on-failure -j "$jobs"
wineserver -k 2>/dev/null || true

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  step "Fuzzing the database reader and exporters (bounded)"
  "$root/scripts/run-fuzz.sh"
fi

step "All tests passed"
