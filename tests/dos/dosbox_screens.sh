#!/usr/bin/env bash
# The palmtop program in DOSBox against the headless viewer: for each key script of the table
# below, PALMDEX.COM runs under the stand-in LXBIOS.COM in DOSBox and palmdex-headless runs the
# same script over a copy of the same index; the two screens (PBM) must be equal pixel for
# pixel, the exit status and standard output equal, a palmdex.cfg that either writes byte-equal
# (and none where neither writes one), and a program that quits leaves the PC in text mode 3.
#
# With HOLDMEM.COM, one run more with too little DOS memory for a window's save buffer: the
# windows that cannot be had do not open, and the program goes on and quits as usual.
#
#   dosbox_screens.sh HEADLESS DOS_DIR CLI EXAMPLES WORK [HOLDMEM.COM]
set -euo pipefail

headless="$1"
dos_dir="$2"
cli="$3"
examples="$4"
work="$5"
holdmem="${6:-}"

if ! command -v dosbox >/dev/null; then
  echo "SKIPPED: dosbox is not installed"
  exit 0
fi

source "$(dirname "$0")/dosbox_run.sh"
rm -rf "$work"
mkdir -p "$work"

# The sample index, built once; the other index kinds are made from it.
sample="$work/sample"
mkdir -p "$sample"
"$cli" -C "$sample" --drive "C=$examples" build >/dev/null

# make_index KIND DIR: sample, missing (no index files), empty (both files empty), damaged (the
# sample's word index over a record text file cut to 40 bytes: offsets that point past its end).
make_index() {
  local kind="$1" dir="$2"
  mkdir -p "$dir"
  case "$kind" in
    sample) cp "$sample/palmdex.xdb" "$sample/palmdex.ydb" "$dir/" ;;
    missing) ;;
    empty) : > "$dir/palmdex.xdb"; : > "$dir/palmdex.ydb" ;;
    damaged)
      cp "$sample/palmdex.ydb" "$dir/"
      head -c 40 "$sample/palmdex.xdb" > "$dir/palmdex.xdb" ;;
  esac
}

failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

# run_case NAME INDEX IDENTITY QUITS KEYS [PREPARE]
#   QUITS: 1 when the program ends by itself (then text mode is checked), 0 when the keys run out.
#   PREPARE: a function run with the headless and the DOS folder once the index is there, to put
#   the settings files in place; when it sets on_cdrom=1, PALMDEX runs on a read-only drive.
run_case() {
  local name="$1" index="$2" identity="$3" quits="$4" keys="$5" prepare="${6:-}"
  local host="$work/$name/host" dosdir="$work/$name/dos" rundir="$work/$name/dos"
  make_index "$index" "$host"
  make_index "$index" "$dosdir"
  on_cdrom=0
  [ -z "$prepare" ] || "$prepare" "$host" "$dosdir"

  local host_status=0
  "$headless" -C "$host" --identity "$identity" --keys "$keys" --screenshot "$work/$name/host.pbm" \
    > "$work/$name/host.out" || host_status=$?

  if [ "$on_cdrom" = 1 ]; then
    rundir="$work/$name/programs"
    mkdir -p "$rundir"
    cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$rundir/"
    run_palmdex_on_cdrom "$rundir" "$dosdir" "$work/$name/dosbox.log" "$keys" "/I $identity"
  else
    cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$dosdir/"
    run_palmdex_in_dosbox "$dosdir" "$work/$name/dosbox.log" "$keys" "/I $identity"
  fi

  local screen status mode
  screen="$(dos_file "$rundir" SCREEN.PBM)"
  if [ -z "$screen" ]; then
    fail "$name" "no screen written in DOSBox (see $work/$name/dosbox.log)"
    return
  fi
  if ! cmp -s "$screen" "$work/$name/host.pbm"; then
    fail "$name" "the DOS screen differs from the headless one ($screen, $work/$name/host.pbm)"
  fi
  status="$(dos_errorlevel "$rundir")"
  [ "$status" = "$host_status" ] || fail "$name" "exit status $status in DOSBox, $host_status headless"
  cmp -s "$(dos_file "$rundir" OUT.TXT)" "$work/$name/host.out" ||
    fail "$name" "standard output differs"
  local dos_cfg host_cfg
  dos_cfg="$(dos_file "$dosdir" palmdex.cfg)"
  host_cfg="$(dos_file "$host" palmdex.cfg)"
  if [ -n "$dos_cfg" ] || [ -n "$host_cfg" ]; then
    if [ -z "$dos_cfg" ] || [ -z "$host_cfg" ] || ! cmp -s "$dos_cfg" "$host_cfg"; then
      fail "$name" "palmdex.cfg differs (DOS: ${dos_cfg:-none}, headless: ${host_cfg:-none})"
    fi
  fi
  if [ "$name" != "${name%_saved}" ] && [ -z "$host_cfg" ]; then
    fail "$name" "no palmdex.cfg was written"
  fi
  # A save's temporary file never stays, nor does one a stopped save left.
  if [ -n "$(dos_file "$dosdir" 'PALMDEX.$$$')" ]; then
    fail "$name" "PALMDEX.\$\$\$ is left in DOS"
  fi
  if [ -f "$host/palmdex~.cfg" ]; then
    fail "$name" "palmdex~.cfg is left headless"
  fi
  if [ "$quits" = 1 ]; then
    mode="$(tr -d '\r\n' < "$(dos_file "$rundir" MODE.TXT)")"
    [ "$mode" = "MODE 3" ] || fail "$name" "the PC is left in \"$mode\", not text mode 3"
  fi
  echo "ok   $name"
}

ok=4850,0102
#        name                 index    identity   quits keys
run_case start                sample   $ok        0 ""
run_case typed_key            sample   $ok        0 "k e y"
run_case moves                sample   $ok        0 "k e y Down PgDn End"
run_case overview             sample   $ok        0 "k e y F6"
run_case split                sample   $ok        0 "k e y F6 F6"
run_case detail_again         sample   $ok        0 "k e y F6 F6 F6"
run_case help                 sample   $ok        0 "k e y F1"
run_case help_closed          sample   $ok        0 "k e y F1 Esc"
run_case about_count          sample   $ok        0 "F2"
run_case form_editing         sample   $ok        0 "F5 Tab a b c"
run_case form_saved           sample   $ok        0 "F5 Backspace Backspace Backspace n o t Tab Tab Tab Tab Tab Tab Tab Tab Backspace Backspace 7 Tab Space F10"
run_case form_escaped         sample   $ok        0 "F5 x y Esc"
run_case word_not_there       sample   $ok        0 "q q q z"
run_case accented_letters     sample   $ok        0 "m ü l l e r"
run_case accent_not_a_letter  sample   $ok        0 "k £ e"
run_case missing_index        missing  $ok        0 ""
run_case missing_then_form    missing  $ok        0 "Esc"
run_case missing_form_escaped missing  $ok        1 "Esc"
run_case missing_form_saved   missing  $ok        1 "Tab F10"
run_case refused_identity     sample   4850,0103  1 ""
run_case quit                 sample   $ok        1 "k e y F3"
run_case empty_index          empty    $ok        0 "k e y Down F6 F2"
run_case damaged_index        damaged  $ok        0 "k e y F6 F6"

# The settings save: what a stopped save left is put right at the start (the form then shows
# the file that was saved, or the one before), and a save that cannot be made says so and keeps
# the file. Headless, where a save cannot stop half way, the folder holds what DOS should make
# of it; a folder at palmdex~.cfg stands in for the read-only card (root writes any folder).
saved_settings=$'saved\r\n\r\n\r\n\r\ne:\\*.gdb\r\n\r\n\r\n\r\n 6\r\n0\r\n'
earlier_settings=$'earlier\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 4\r\n1\r\n'
settings_in() { printf '%s' "$2" > "$1/palmdex.cfg"; }
# The save stopped after it removed the old file: its whole .$$$ is the file.
taken_back() { settings_in "$1" "$saved_settings"; printf '%s' "$saved_settings" > "$2/PALMDEX.\$\$\$"; }
# It stopped before: the file stays, the .$$$ goes.
beside_the_file() {
  settings_in "$1" "$earlier_settings"
  settings_in "$2" "$earlier_settings"
  printf '%s' "$saved_settings" > "$2/PALMDEX.\$\$\$"
}
# It stopped while writing, with no file before: nothing of it counts.
cut_short() { printf 'saved\r\n\r\n' > "$2/PALMDEX.\$\$\$"; }
read_only_card() {
  settings_in "$1" "$earlier_settings"
  settings_in "$2" "$earlier_settings"
  mkdir -p "$1/palmdex~.cfg/in"
  on_cdrom=1
}
run_case form_after_stopped_save  sample $ok       0 "F5" taken_back
run_case form_beside_stopped_save sample $ok       0 "F5" beside_the_file
run_case form_after_cut_save      sample $ok       0 "F5" cut_short
run_case form_not_saved           sample $ok       0 "F5 x F10" read_only_card
run_case form_not_saved_then_esc  sample $ok       0 "F5 x F10 Enter y Esc" read_only_card

# About 8 KB stay free beside PALMDEX's own 36 KB: room for the About window (5,467 bytes), not for
# the help window (14,151) or the settings form (14,783).
if [ -n "$holdmem" ]; then
  name=low_memory
  dosdir="$work/$name/dos"
  make_index sample "$dosdir"
  cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$holdmem" "$dosdir/"
  run_palmdex_in_dosbox "$dosdir" "$work/$name/dosbox.log" "k e y F1 Esc F2 Esc F5 Tab F10 F3" "" \
    "HOLDMEM 44 > HOLDMEM.TXT"
  # The form runs without its window (its callers do not test the opening), so F10 still
  # writes the settings; F3 then ends the program through DOS, which writes the screen.
  status="$(dos_errorlevel "$dosdir")"
  if [ "$status" != 0 ] || [ -z "$(dos_file "$dosdir" SCREEN.PBM)" ] ||
    [ -z "$(dos_file "$dosdir" palmdex.cfg)" ]; then
    fail "$name" "errorlevel \"$status\", the screen or palmdex.cfg missing with little memory ($(cat "$dosdir/HOLDMEM.TXT"))"
  else
    echo "ok   $name"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures DOSBox case(s) failed"
  exit 1
fi
echo "all DOSBox cases equal the headless viewer's"
