#!/usr/bin/env bash
# windows_zip.sh ZIP VERSION WORK_DIR
# Checks the Windows zip as a user gets it: unpacked into a fresh folder outside the
# repository, it holds exactly the two programs, README.TXT in Windows line ends, palmdex.cfg
# and the samples; then, under Wine (the prefix WORK_DIR/wine-prefix, an Xvfb of its own when no
# DISPLAY is set), with nothing from the build tree:
#   - palmdex-cli.exe --version, build and search key in the unpacked folder;
#   - palmdexw.exe started in a second unpacked copy, Alt+g builds the index, Enter closes the
#     log, Alt+x ends it with status 0, and its index files are byte-identical to palmdex-cli's.
# Every wait is bounded; palmdexw.exe is ended however the run goes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "windows_zip: FAIL: $*" >&2; exit 1; }
source "$here/../support/waits.sh"

# The part that runs under with_wine.sh: FOLDER holds the two unpacked copies cli/ and gui/.
run_under_wine() {
  local folder=$1 version=$2
  local cli_dir gui_dir
  cli_dir=$(echo "$folder"/cli/palmdex-*-windows)
  gui_dir=$(echo "$folder"/gui/palmdex-*-windows)

  local said
  said=$(cd "$cli_dir" && timeout 60 wine palmdex-cli.exe --version | tr -d '\r') ||
    fail "palmdex-cli.exe --version failed"
  [ "$said" = "palmdex-cli $version" ] || fail "palmdex-cli.exe --version says '$said'"
  (cd "$cli_dir" && timeout 120 wine palmdex-cli.exe build >build.log 2>&1) ||
    fail "palmdex-cli.exe build failed: $(cat "$cli_dir/build.log")"
  grep -q "^Scan APPT.ADB " "$cli_dir/build.log" || fail "the build found no samples: $(cat "$cli_dir/build.log")"
  local answer
  answer=$(cd "$cli_dir" && timeout 60 wine palmdex-cli.exe search key | tr -d '\r') ||
    fail "palmdex-cli.exe search key failed"
  grep -q "^=> KEY " <<<"$answer" || fail "the search for key did not land on KEY: $answer"
  echo "windows_zip: palmdex-cli.exe built the index of the samples and found KEY"

  gui_pid=""
  finish() {
    if [ -n "$gui_pid" ] && kill -0 "$gui_pid" 2>/dev/null; then kill "$gui_pid" 2>/dev/null || true; fi
  }
  trap finish EXIT
  (cd "$gui_dir" && exec wine palmdexw.exe) &
  gui_pid=$!
  program_ended() { ! kill -0 "$gui_pid" 2>/dev/null; }
  # The build has replaced both index files and removed its temporary ones.
  index_written() {
    [ -s "$gui_dir/palmdex.xdb" ] && [ -s "$gui_dir/palmdex.ydb" ] &&
      ! compgen -G "$gui_dir/palmdex~*" >/dev/null
  }
  wait_until 60 window_shown '^Palmdex for Windows$' || fail "palmdexw.exe showed no main window"
  local window
  window=$(xdotool search --onlyvisible --name '^Palmdex for Windows$' | head -1)
  timeout 10 xdotool windowfocus --sync "$window" || true
  sleep 1
  xdotool key alt+g
  wait_until 30 window_shown '^Generate index\.\.\.$' || fail "Alt+g opened no scan dialog"
  wait_until 120 index_written || fail "palmdexw.exe wrote no index"
  sleep 1
  xdotool key Return
  wait_until 30 window_gone '^Generate index\.\.\.$' || fail "Enter did not close the scan dialog"
  xdotool key alt+x
  wait_until 30 program_ended || fail "Alt+x did not end palmdexw.exe"
  local status=0
  wait "$gui_pid" || status=$?
  gui_pid=""
  [ "$status" -eq 0 ] || fail "palmdexw.exe ended with status $status"
  for file in palmdex.xdb palmdex.ydb; do
    cmp "$gui_dir/$file" "$cli_dir/$file" || fail "$file differs between palmdexw.exe and palmdex-cli.exe"
  done
  echo "windows_zip: palmdexw.exe built the same index"
}

if [ "${1:-}" = "--under-wine" ]; then
  run_under_wine "$2" "$3"
  exit 0
fi

zip=$(realpath "$1")
version=$2
work=$(realpath -m "$3")
for tool in xdotool wine; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for copy in cli gui; do
  mkdir "$folder/$copy"
  (cd "$folder/$copy" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
done
top="$folder/cli/palmdex-$version-windows"
[ -d "$top" ] || fail "the zip does not unpack into palmdex-$version-windows/"
echo "windows_zip: $(basename "$zip") unpacked into $folder"
expected="README.TXT
_dat/APPT.ADB
_dat/NOTES.NDB
_dat/PHONE.PDB
_dat/SAMPLE.GDB
palmdex-cli.exe
palmdex.cfg
palmdexw.exe"
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "unexpected files:$(diff <(echo "$expected") <(echo "$actual") || true)"
# Windows line ends: every line feed behind a carriage return, and no carriage return alone.
for text in README.TXT palmdex.cfg; do
  [ "$(tr -cd '\n' <"$top/$text" | wc -c)" -gt 0 ] || fail "$text holds no line"
  [ "$(grep -c $'\r$' "$top/$text")" -eq "$(tr -cd '\n' <"$top/$text" | wc -c)" ] ||
    fail "$text has a line without CR LF"
  [ "$(tr -cd '\r' <"$top/$text" | wc -c)" -eq "$(tr -cd '\n' <"$top/$text" | wc -c)" ] ||
    fail "$text has a carriage return without a line feed"
done
grep -q "^Palmdex $version for Windows" "$top/README.TXT" || fail "README.TXT does not name version $version"

mkdir -p "$work"
"$here/../winshell/with_wine.sh" "$work/wine-prefix" "$0" --under-wine "$folder" "$version"
echo "windows_zip: PASS"
