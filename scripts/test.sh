#!/usr/bin/env bash
# Runs every test: native, again under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# cross build under Wine (with its own Xvfb), the packages a user installs (scripts/package.sh
# --check), and a bounded fuzz run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"

# Runs ctest over one build folder and adds its count to the summary line printed at the end.
passed_total=0
run_ctest() {
  local log
  log="$(mktemp)"
  ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log"
  local count
  count="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
  rm -f "$log"
  passed_total=$((passed_total + ${count:-0}))
}

step "Native build and tests"
configure_and_build native -DPALMDEX_WERROR=ON
run_ctest "$root/build/native"

step "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build asan -DPALMDEX_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
run_ctest "$root/build/asan"
unset ASAN_OPTIONS UBSAN_OPTIONS

step "Windows cross build and its tests under Wine"
configure_and_build mingw -DPALMDEX_WERROR=ON
ensure_display
ensure_wine_prefix
mkdir -p "$root/build/mingw/artifacts"
run_ctest "$root/build/mingw"
wineserver -k 2>/dev/null || true

step "Packages: the .deb installed on a fresh Debian 12, the Windows zip under Wine"
"$root/scripts/package.sh" --check

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  step "Fuzzing the database reader and exporters (bounded)"
  "$root/scripts/run-fuzz.sh"
fi

step "All tests passed"
echo "tests: $passed_total passed, 0 failed"
