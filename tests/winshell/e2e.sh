#!/usr/bin/env bash
# e2e.sh PALMDEXW_EXE PALMDEX_CLI_EXE READ_CONTROL_EXE SAMPLES_DIR ARTIFACTS_DIR SCRATCH_DIR
# One run of palmdexw.exe in a real window with real keystrokes, under Wine on an X display
# (run it through with_wine.sh): Alt+g builds the index of the sample databases and Enter
# closes the log, Alt+v opens the browser, typing "key" shows KEY as the current word, Down steps
# to the next word, and a screenshot of the browser goes to ARTIFACTS_DIR. The index files it
# built must be byte-identical to those palmdex-cli build makes over the same directory.
# Every wait is bounded; the program is ended however the run goes.
set -euo pipefail

palmdexw=$1
cli=$2
read_control=$3
samples=$4
artifacts=$5
scratch=$6

gui_dir=$scratch/gui
cli_dir=$scratch/cli
gui_pid=""

log() { echo "e2e: $*"; }
fail() {
  echo "e2e: FAIL: $*" >&2
  import -window root "$artifacts/palmdexw-e2e-failure.png" 2>/dev/null || true
  exit 1
}
finish() {
  if [ -n "$gui_pid" ] && kill -0 "$gui_pid" 2>/dev/null; then kill "$gui_pid" 2>/dev/null || true; fi
}
trap finish EXIT

source "$(dirname "$0")/../support/waits.sh"

# control_text CAPTION ID: the text of a control of palmdexw's dialog, read from outside.
control_text() { timeout 30 wine "$read_control" "$1" "$2" 2>/dev/null; }
log_ready() { control_text "Generate index..." 105 | grep -q "Ready "; }
current_word_is() { control_text "View index..." 106 | grep -q "^=> $1 "; }
program_ended() { ! kill -0 "$gui_pid" 2>/dev/null; }

for tool in xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (packages xdotool, imagemagick)"
done
[ -d "$samples" ] || fail "no sample databases in $samples"
rm -rf "$scratch"
mkdir -p "$gui_dir" "$cli_dir" "$artifacts"
# The settings shipped beside the samples, whose patterns are relative to the working
# directory (_dat\*.adb ...), as a user starting palmdexw.exe in examples/ has them.
[ -f "$samples/../palmdex.cfg" ] || fail "no palmdex.cfg beside $samples"
for dir in "$gui_dir" "$cli_dir"; do
  cp -r "$samples" "$dir/_dat"
  cp "$samples/../palmdex.cfg" "$dir/palmdex.cfg"
done

log "starting palmdexw.exe"
(cd "$gui_dir" && exec wine "$palmdexw") &
gui_pid=$!
wait_until 60 window_shown '^Palmdex for Windows$' || fail "the main window did not appear"
main_window=$(xdotool search --onlyvisible --name '^Palmdex for Windows$' | head -1)
timeout 10 xdotool windowfocus --sync "$main_window" || true
# Created 300 pixels wide, then shown maximised.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
[ "$WIDTH" -gt 300 ] || fail "the main window is not maximised (${WIDTH}x${HEIGHT})"
sleep 1

log "Alt+g: build"
xdotool key alt+g
wait_until 30 window_shown '^Generate index\.\.\.$' || fail "Alt+g opened no scan dialog"
wait_until 120 log_ready || fail "the build did not end with Ready: $(control_text 'Generate index...' 105)"
control_text "Generate index..." 105 | grep -q "^Scan APPT.ADB " || fail "the log shows no scan of APPT.ADB"
xdotool key Return
wait_until 30 window_gone '^Generate index\.\.\.$' || fail "Enter did not close the scan dialog"

log "Alt+v: browse"
xdotool key alt+v
wait_until 30 window_shown '^View index\.\.\.$' || fail "Alt+v opened no browser"
sleep 0.5
xdotool type --delay 150 key
wait_until 20 current_word_is KEY || fail "typing key did not show KEY: $(control_text 'View index...' 106)"
import -window root "$artifacts/palmdexw-browser.png" || fail "no screenshot"
log "screenshot: $artifacts/palmdexw-browser.png"
xdotool key Down
sleep 1
edit=$(control_text "View index..." 101)
[ "$edit" != "key" ] && [ -n "$edit" ] || fail "Down did not step (edit shows '$edit')"
current_word_is "$edit" || fail "Down: the word list does not show $edit as current"

xdotool key Escape
wait_until 30 window_gone '^View index\.\.\.$' || fail "Escape did not close the browser"
xdotool key alt+x
wait_until 30 program_ended || fail "Alt+x did not end the program"
status=0
wait "$gui_pid" || status=$?
gui_pid=""
[ "$status" -eq 0 ] || fail "palmdexw.exe ended with status $status"

log "palmdex-cli build over the same databases"
(cd "$cli_dir" && timeout 120 wine "$cli" build >build.log 2>&1) || fail "palmdex-cli build failed: $(cat "$cli_dir/build.log")"
for file in palmdex.xdb palmdex.ydb; do
  [ -s "$gui_dir/$file" ] || fail "palmdexw.exe built no $file"
  cmp "$gui_dir/$file" "$cli_dir/$file" || fail "$file differs between palmdexw.exe and palmdex-cli"
done
log "PASS"
