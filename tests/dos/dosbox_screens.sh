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

# run_case NAME INDEX IDENTITY QUITS KEYS
#   QUITS: 1 when the program ends by itself (then text mode is checked), 0 when the keys run out.
run_case() {
  local name="$1" index="$2" identity="$3" quits="$4" keys="$5"
  local host="$work/$name/host" dosdir="$work/$name/dos"
  make_index "$index" "$host"
  make_index "$index" "$dosdir"

  local host_status=0
  "$headless" -C "$host" --identity "$identity" --keys "$keys" --screenshot "$work/$name/host.pbm" \
    > "$work/$name/host.out" || host_status=$?

  cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$dosdir/"
  run_palmdex_in_dosbox "$dosdir" "$work/$name/dosbox.log" "$keys" "/I $identity"

  local screen status mode
  screen="$(dos_file "$dosdir" SCREEN.PBM)"
  if [ -z "$screen" ]; then
    fail "$name" "no screen written in DOSBox (see $work/$name/dosbox.log)"
    return
  fi
  if ! cmp -s "$screen" "$work/$name/host.pbm"; then
    fail "$name" "the DOS screen differs from the headless one ($screen, $work/$name/host.pbm)"
  fi
  status="$(dos_errorlevel "$dosdir")"
  [ "$status" = "$host_status" ] || fail "$name" "exit status $status in DOSBox, $host_status headless"
  cmp -s "$(dos_file "$dosdir" OUT.TXT)" "$work/$name/host.out" ||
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
  if [ "$quits" = 1 ]; then
    mode="$(tr -d '\r\n' < "$(dos_file "$dosdir" MODE.TXT)")"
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
