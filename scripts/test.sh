#!/usr/bin/env bash
# Runs every test: the source style, native, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the build's tests under ThreadSanitizer, the Windows cross build
# under Wine (with its own Xvfb), the packages a user installs (scripts/package.sh --check), and a
# bounded fuzz run.
# One line per step; the steps' own output goes to build/logs/, and the log of a step that
# fails is printed. Skipped test cases are listed with their reason; the closing line counts
# the cases that ran.
set -euo pipefail
source "$(dirname "$0")/common.sh"

run_step "Installing missing Debian packages" install-deps "$root/scripts/install-deps.sh"

run_step "Source style (.clang-format; scripts/format.sh applies it)" style \
  "$root/scripts/format.sh" --check

run_step "Native build" build-native checked_build native
run_tests "Native tests" "$root/build/native"

run_step "Build under AddressSanitizer and UndefinedBehaviorSanitizer" build-asan checked_build asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
run_tests "Tests under the sanitizers" "$root/build/asan"
unset ASAN_OPTIONS UBSAN_OPTIONS

# The build runs its stages on threads of their own: its tests once more under ThreadSanitizer
# (the fault sweep runs palmdex-cli, built with it).
tsan_build() {
  cmake --preset tsan -S "$root" -DPALMDEX_WERROR=ON >/dev/null &&
    cmake --build "$root/build/tsan" -j "$jobs" --target builder_tests palmdex-cli palmdex-dbwriter
}
run_step "Build under ThreadSanitizer (the build's tests)" build-tsan tsan_build
# Sorting into single-entry partitions opens thousands of files, which takes a minute here.
export TSAN_OPTIONS=halt_on_error=1 GTEST_FILTER='-*SingleEntryPartitions*'
ctest_label=builder run_tests "The build's tests under ThreadSanitizer" "$root/build/tsan"
unset TSAN_OPTIONS GTEST_FILTER

run_step "Windows cross build" build-mingw checked_build mingw
mkdir -p "$root/build/mingw/artifacts"
# The Wine prefix and the X display of the tests' own runner (tests/winshell/with_wine.sh).
run_tests "Windows tests under Wine" "$root/build/mingw" \
  "$root/tests/winshell/with_wine.sh" "$root/build/wine-prefix"

run_step "Packages: the .deb installed on a fresh Debian 12, the Windows zip under Wine, the palmtop zip in DOSBox" packages \
  "$root/scripts/package.sh" --check

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  run_step "Fuzzing the database reader and exporters (bounded)" fuzz "$root/scripts/run-fuzz.sh"
fi

echo "All tests passed."
echo "tests: $tests_passed passed, $tests_skipped skipped, $tests_failed failed"
