# Shared helpers of the project scripts (sourced, not run).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
# What the steps print goes here, one log per step; the console gets one line per step, and
# the whole log of a step that fails.
log_dir="$root/build/logs"
mkdir -p "$log_dir"

# Wine maps Unix file names through the locale: without a UTF-8 one it cannot open non-ASCII
# names (bare containers and fresh chroots set none). C.UTF-8 always exists on Debian.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac

# fail_with_log STATUS LOG: prints the log of a step that failed and ends the script.
fail_with_log() {
  printf 'FAILED (status %s)\n' "$1"
  printf -- '---- %s ----\n' "$2"
  cat "$2"
  printf -- '---- end of %s ----\n' "$2"
  exit "$1"
}

# A heading for a script that shows its steps' own output (package.sh, bench.sh).
step() { printf '\n==> %s\n' "$*"; }

# run_step TITLE LOG_NAME COMMAND...: runs COMMAND (a program or a function of this shell, so
# that what it exports stays) with its output in build/logs/LOG_NAME.log, and prints one line:
# the title, then "ok" and the time taken (and each line of the log that says what was
# skipped), or "FAILED" followed by the log.
run_step() {
  local title=$1 log="$log_dir/$2.log" start=$SECONDS status=0
  shift 2
  printf '==> %s ... ' "$title"
  "$@" >"$log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 0 ] || fail_with_log "$status" "$log"
  printf 'ok (%ss)\n' "$((SECONDS - start))"
  # What a step left out says so in a line of its own ("Skipped: ...", "name: SKIPPED: ...");
  # it stays visible.
  sed -n -E 's/^([A-Za-z0-9_.-]+: )?(Skipped|SKIPPED): /    skipped: \1/p' "$log"
}

# configure_and_build PRESET [extra cmake args...]
configure_and_build() {
  local preset="$1"; shift
  # Chained: a function run by run_step does not stop at a failing command by itself.
  cmake --preset "$preset" -S "$root" "$@" >/dev/null &&
    cmake --build "$root/build/$preset" -j "$jobs"
}

# The configuration of setup.sh and test.sh, the same for both (warnings are errors), so that
# test.sh right after setup.sh builds nothing again.
checked_build() { configure_and_build "$1" -DPALMDEX_WERROR=ON; }

# Counts of the test cases run by run_tests, for the closing line.
tests_passed=0
tests_skipped=0
tests_failed=0

# run_tests TITLE BUILD_DIR [RUNNER...]: runs ctest over BUILD_DIR (through RUNNER when given;
# only the tests labelled $ctest_label when that is set) with the whole output in the log and
# prints one line with what ran (GoogleTest cases counted one by one, every other test program
# as one), then one line for each skipped case and why. A failure prints the log and ends the
# script.
run_tests() {
  local title=$1 dir=$2 log="$log_dir/ctest-$(basename "$2").log" start=$SECONDS status=0
  shift 2
  printf '==> %s ... ' "$title"
  "$@" ctest --test-dir "$dir" -V -j "$jobs" ${ctest_label:+-L "$ctest_label"} >"$log" 2>&1 </dev/null ||
    status=$?
  local summary counts passed skipped failed
  summary="$(awk -f "$root/scripts/ctest-summary.awk" "$log")"
  counts="$(printf '%s\n' "$summary" | head -n 1)"
  read -r passed skipped failed <<<"$counts"
  tests_passed=$((tests_passed + passed))
  tests_skipped=$((tests_skipped + skipped))
  tests_failed=$((tests_failed + failed))
  if [ "$status" -eq 0 ] && [ "$failed" -ne 0 ]; then status=1; fi
  [ "$status" -eq 0 ] || fail_with_log "$status" "$log"
  printf '%s passed, %s skipped (%ss)\n' "$passed" "$skipped" "$((SECONDS - start))"
  printf '%s\n' "$summary" | tail -n +2
}

# debian_mirror: the Debian mirror this machine's apt uses for bookworm (PALMDEX_DEBIAN_MIRROR
# when set), for debootstrap; http://deb.debian.org/debian when apt names none.
debian_mirror() {
  if [ -n "${PALMDEX_DEBIAN_MIRROR:-}" ]; then
    echo "$PALMDEX_DEBIAN_MIRROR"
    return
  fi
  local found
  # One-line sources ("deb [options] URI bookworm main"), then deb822 stanzas (URIs: and
  # Suites: of one paragraph), the security archive left out.
  found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -E 's/\[[^]]*\]//' | awk '$1 == "deb" && $3 == "bookworm" && $2 !~ /security/ { print $2; exit }')
  [ -n "$found" ] || found=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    /^[[:space:]]*$/ { if (uri != "" && suites ~ /(^| )bookworm( |$)/ && uri !~ /security/) { print uri; exit }
                       uri = ""; suites = ""; next }
    $1 == "URIs:" { uri = $2 } $1 == "Suites:" { $1 = ""; suites = $0 " " }
    END { if (uri != "" && suites ~ /(^| )bookworm( |$)/ && uri !~ /security/) print uri }' | head -n 1)
  echo "${found:-http://deb.debian.org/debian}"
}
