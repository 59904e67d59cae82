#!/usr/bin/env bash
# e2e_dosbox.sh HEADLESS DOS_DIR CLI EXAMPLES ARTIFACTS_DIR SCRATCH_DIR
# One run of PALMDEX.COM in a real DOSBox window at DOSBox's default speed (cycles=auto: 3000
# cycles a millisecond for a real-mode program) with real key events (xdotool) on an X display
# (an Xvfb of its own when there is none, tests/support/x_display.sh): LXBIOS installs itself
# without a key script, PALMDEX starts over the sample index, "tra" is typed and F6 pressed; one
# second after F6 the window (a screenshot goes to ARTIFACTS_DIR) must show the screen of
# palmdex-headless for the same keys, pixel for pixel. Then F5 Tab F10 saves the settings form,
# F3 quits. The screen that LXBIOS writes when the program ends must equal palmdex-headless's for
# the same keys, the palmdex.cfg the same bytes, the errorlevel 0 and the PC back in text mode.
# Every wait is bounded; DOSBox is ended however the run goes. On a busy machine DOSBox may take
# long to start: the window and PALMDEX's first screen are waited for generously (up to
# window_wait seconds each) before the first key, so that the second after F6 counts only the
# drawing after that key.
set -euo pipefail

source "$(dirname "$0")/../support/x_display.sh"
if [ -z "${DISPLAY:-}" ] && ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: no display and no Xvfb"
  exit 0
fi

headless=$1
dos_dir=$2
cli=$3
examples=$4
artifacts=$5
scratch=$6
keys_before_shot="t r a F6"
keys_after_shot="F5 Tab F10 F3"
window_wait=240

dosbox_pid=""
log() { echo "e2e-dosbox: $*"; }
fail() {
  echo "e2e-dosbox: FAIL: $*" >&2
  import -window root "$artifacts/palmdex-dosbox-failure.png" 2>/dev/null || true
  exit 1
}
finish() {
  if [ -n "$dosbox_pid" ] && kill -0 "$dosbox_pid" 2>/dev/null; then kill "$dosbox_pid" 2>/dev/null || true; fi
  stop_x_display
}
trap finish EXIT
ensure_x_display || fail "no X display, and no Xvfb started"

source "$(dirname "$0")/../support/waits.sh"
# DOSBox names the running program in its window title.
palmdex_running() { window_shown PALMDEX; }
dosbox_ended() { ! kill -0 "$dosbox_pid" 2>/dev/null; }
source "$(dirname "$0")/dosbox_run.sh"

for tool in dosbox xdotool import compare; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (packages dosbox, xdotool, imagemagick)"
done
rm -rf "$scratch"
dos="$scratch/dos"
host="$scratch/host"
mkdir -p "$dos" "$host" "$artifacts"
"$cli" -C "$dos" --drive "C=$examples" build >/dev/null
cp "$dos/palmdex.xdb" "$dos/palmdex.ydb" "$host/"
cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$dos/"
log "starting DOSBox: LXBIOS, then PALMDEX"
unset SDL_VIDEODRIVER
sed 's/^cycles=.*/cycles=auto/' "$dosbox_conf" >"$scratch/dosbox.conf"
dosbox -conf "$scratch/dosbox.conf" -c "mount c \"$dos\"" -c "c:" -c "LXBIOS /P SCREEN.PBM > INSTALL.TXT" \
  -c "PALMDEX" -c "if errorlevel 1 echo 1 >> STATUS.TXT" -c "if not errorlevel 1 echo 0 >> STATUS.TXT" \
  -c "LXBIOS /S > MODE.TXT" -c "exit" > "$scratch/dosbox.log" 2>&1 &
dosbox_pid=$!
palmdex_running_or_ended() { palmdex_running || dosbox_ended; }
wait_until "$window_wait" palmdex_running_or_ended ||
  fail "no DOSBox window running PALMDEX appeared within $window_wait s"
palmdex_running || fail "DOSBox ended before PALMDEX started (see $scratch/dosbox.log)"
# The window DOSBox shows PALMDEX in, focused so that the key events go to it.
focus_dosbox() {
  window=$(xdotool search --onlyvisible --name "PALMDEX" | head -1)
  [ -n "$window" ] || fail "the DOSBox window is gone"
  timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null ||
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
}
# window_equals SHOT.PBM: whether the window, each of the 200 rows shown twice and palmtop
# pixels dark, shows that screen now.
window_equals() {
  import -window "$window" "$scratch/window.png" 2>/dev/null || return 1
  convert "$scratch/window.png" -sample 640x200! -threshold 50% "$scratch/window.pbm" 2>/dev/null ||
    return 1
  [ "$(compare -metric AE "$scratch/window.pbm" "$1" null: 2>&1)" = 0 ]
}
focus_dosbox
"$headless" -C "$host" --keys "" --screenshot "$scratch/host-start.pbm" >/dev/null
window_shows_start() { dosbox_ended || window_equals "$scratch/host-start.pbm"; }
wait_until "$window_wait" window_shows_start ||
  fail "PALMDEX's first screen was not drawn within $window_wait s"
dosbox_ended && fail "DOSBox ended before the first key (see $scratch/dosbox.log)"

log "typing: $keys_before_shot"
xdotool type --delay 300 tra
sleep 1
focus_dosbox
xdotool key F6
sleep 1
import -window "$window" "$artifacts/palmdex-dosbox.png" || fail "no screenshot"
log "screenshot one second after F6: $artifacts/palmdex-dosbox.png"
# The window shows each of the 200 rows twice, palmtop pixels dark.
"$headless" -C "$host" --keys "$keys_before_shot" --screenshot "$scratch/host-shot.pbm" >/dev/null
convert "$artifacts/palmdex-dosbox.png" -sample 640x200! -threshold 50% "$scratch/window.pbm" ||
  fail "cannot read the screenshot"
differing=$(compare -metric AE "$scratch/window.pbm" "$scratch/host-shot.pbm" null: 2>&1) || true
[ "$differing" = 0 ] ||
  fail "one second after F6 the window differs from the headless screen ($differing pixels)"

log "keys: $keys_after_shot"
for k in F5 Tab F10 F3; do
  focus_dosbox
  xdotool key "$k"
  sleep 1
done
wait_until 60 dosbox_ended || fail "F3 did not end PALMDEX (DOSBox is still running)"
dosbox_pid=""

"$headless" -C "$host" --keys "$keys_before_shot $keys_after_shot" --screenshot "$scratch/host.pbm" >/dev/null
screen="$(dos_file "$dos" SCREEN.PBM)"
[ -n "$screen" ] || fail "LXBIOS wrote no screen when PALMDEX ended"
cmp -s "$screen" "$scratch/host.pbm" || fail "the screen in DOSBox differs from the headless one"
dos_cfg="$(dos_file "$dos" palmdex.cfg)"
[ -n "$dos_cfg" ] || fail "F10 in the settings form wrote no palmdex.cfg"
cmp -s "$dos_cfg" "$host/palmdex.cfg" || fail "palmdex.cfg differs from the headless viewer's"
[ "$(tr -d '\r\n ' < "$(dos_file "$dos" STATUS.TXT)")" = 0 ] || fail "errorlevel after F3 is not 0"
[ "$(tr -d '\r\n' < "$(dos_file "$dos" MODE.TXT)")" = "MODE 3" ] || fail "the PC is not back in text mode"
log "PASS"
