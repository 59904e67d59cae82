#!/usr/bin/env bash
# The palmtop program in DOSBox against the headless viewer: for each key script of the table
# below, PALMDEX.COM runs under the stand-in LXBIOS.COM in DOSBox and palmdex-headless runs the
# same script over a copy of the same index; the two screens (PBM) must be equal pixel for
# pixel, the exit status and standard output equal, a palmdex.cfg that either writes byte-equal
# (and none where neither writes one), and a program that quits leaves the PC in text mode 3.
#
#   dosbox_screens.sh SET HEADLESS DOS_DIR CLI DBWRITER EXAMPLES WORK [HOLDMEM.COM]
#
# SET sample: the table over the sample index (examples/), with the cases without an index.
# With HOLDMEM.COM, one run more with too little DOS memory for a window's save buffer: the
# windows that cannot be had do not open, and the program goes on and quits as usual.
# SET large: the same table over an index of 5,000 records (large_index.sh) whose record text
# file is over 16 MB and word index over 3 MB, and cases of its own: records whose offsets lie
# past 8000h, 10000h, just below a 64 KB boundary and past 1000000h, the end of the alphabet,
# and an index whose word index is a little over 64 KB. Both files are far beyond what 16-bit
# file positions reach.
#
# The cases run four at a time, each DOSBox on its own copy of the index.
set -euo pipefail

set_name="$1"
headless="$2"
dos_dir="$3"
cli="$4"
dbwriter="$5"
examples="$6"
work="$7"
holdmem="${8:-}"

if ! command -v dosbox >/dev/null; then
  echo "SKIPPED: dosbox is not installed"
  exit 0
fi

here="$(dirname "$0")"
source "$here/dosbox_run.sh"
source "$here/large_index.sh"
rm -rf "$work"
mkdir -p "$work"

# The set's index ("main" in the table), built once; the other index kinds are made from it.
main="$work/main"
case "$set_name" in
  sample)
    mkdir -p "$main"
    "$cli" -C "$main" --drive "C=$examples" build >/dev/null
    ;;
  large)
    make_large_index "$dbwriter" "$cli" "$main" 5000 2 18
    # 2,800 entries or so: 72,800 bytes, 64 KB and a piece that is no multiple of 26.
    make_large_index "$dbwriter" "$cli" "$work/over64k" 112 1 0
    size=$(wc -c < "$work/over64k/palmdex.ydb")
    if [ "$size" -le 65536 ] || [ "$size" -ge 131072 ] || [ $(((size - 65536) % 26)) -eq 0 ]; then
      echo "FAIL the over64k index's word index has $size bytes"
      exit 1
    fi
    ;;
  *)
    echo "dosbox_screens.sh: unknown set $set_name" >&2
    exit 2
    ;;
esac

# make_index KIND DIR: main, missing (no index files), empty (both files empty), damaged (the
# main word index over a record text file cut to 40 bytes: offsets that point past its end),
# over64k. The index files are linked, not copied: neither program writes them.
make_index() {
  local kind="$1" dir="$2"
  mkdir -p "$dir"
  case "$kind" in
    main) ln -f "$main/palmdex.xdb" "$main/palmdex.ydb" "$dir/" ;;
    over64k) ln -f "$work/over64k/palmdex.xdb" "$work/over64k/palmdex.ydb" "$dir/" ;;
    missing) ;;
    empty) : > "$dir/palmdex.xdb"; : > "$dir/palmdex.ydb" ;;
    damaged)
      ln -f "$main/palmdex.ydb" "$dir/"
      head -c 40 "$main/palmdex.xdb" > "$dir/palmdex.xdb" ;;
  esac
}

# Each case writes its verdict lines into its folder's RESULT; the lines begin with ok or FAIL.
fail() { echo "FAIL $1: $2" >> "$work/$1/RESULT"; }

# run_case NAME INDEX IDENTITY QUITS KEYS [DOS_KEYS DOS_COMMAND PREPARE], in the background, at
# most four at a time
#   QUITS: 1 when the program ends by itself (then text mode is checked), 0 when the keys run out.
#   DOS_KEYS, DOS_COMMAND: the keys PALMDEX.COM gets instead of KEYS (empty: the same), and a DOS
#   command run in front of it (HOLDMEM.COM).
#   PREPARE: a function run with the headless and the DOS folder once the index is there, to put
#   the settings files in place; when it sets on_cdrom=1, PALMDEX runs on a read-only drive.
#   In the large set the cases without an index (missing, empty) are left out: they are the
#   sample set's.
cases=()
run_case() {
  local name="$1" index="$2"
  if [ "$set_name" = large ] && { [ "$index" = missing ] || [ "$index" = empty ]; }; then return; fi
  cases+=("$name")
  mkdir -p "$work/$name"
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
  check_case "$@" &
}

check_case() {
  local name="$1" index="$2" identity="$3" quits="$4" keys="$5"
  local dos_keys="${6:-$5}" dos_command="${7:-}" prepare="${8:-}"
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
    run_palmdex_on_cdrom "$rundir" "$dosdir" "$work/$name/dosbox.log" "$dos_keys" "/I $identity"
  else
    cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$dosdir/"
    [ -z "$dos_command" ] || cp "$holdmem" "$dosdir/"
    run_palmdex_in_dosbox "$dosdir" "$work/$name/dosbox.log" "$dos_keys" "/I $identity" "$dos_command"
  fi

  local screen status mode
  screen="$(dos_file "$rundir" SCREEN.PBM)"
  if [ -z "$screen" ]; then
    fail "$name" "no screen written in DOSBox (see $work/$name/dosbox.log)"
    return 0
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
  [ -s "$work/$name/RESULT" ] || echo "ok   $name" > "$work/$name/RESULT"
}

ok=4850,0102
#        name                 index    identity   quits keys
run_case start                main     $ok        0 ""
run_case typed_key            main     $ok        0 "k e y"
run_case moves                main     $ok        0 "k e y Down PgDn End"
run_case overview             main     $ok        0 "k e y F6"
run_case split                main     $ok        0 "k e y F6 F6"
run_case detail_again         main     $ok        0 "k e y F6 F6 F6"
run_case help                 main     $ok        0 "k e y F1"
run_case help_closed          main     $ok        0 "k e y F1 Esc"
run_case about_count          main     $ok        0 "F2"
run_case form_editing         main     $ok        0 "F5 Tab a b c"
run_case form_saved           main     $ok        0 "F5 Backspace Backspace Backspace n o t Tab Tab Tab Tab Tab Tab Tab Tab Backspace Backspace 7 Tab Space F10"
run_case form_escaped         main     $ok        0 "F5 x y Esc"
run_case word_not_there       main     $ok        0 "q q q z"
run_case accented_letters     main     $ok        0 "m ü l l e r"
run_case accent_not_a_letter  main     $ok        0 "k £ e"
run_case missing_index        missing  $ok        0 ""
run_case missing_then_form    missing  $ok        0 "Esc"
run_case missing_form_escaped missing  $ok        1 "Esc"
run_case missing_form_saved   missing  $ok        1 "Tab F10"
run_case refused_identity     main     4850,0103  1 ""
run_case quit                 main     $ok        1 "k e y F3"
run_case empty_index          empty    $ok        0 "k e y Down F6 F2"
run_case damaged_index        damaged  $ok        0 "k e y F6 F6"

if [ "$set_name" = large ]; then
  # The records just past each boundary of a 16-bit position: the first whose block lies past
  # 8000h (the low word's sign), past 10000h (a high word), in the last 512 bytes below a 64 KB
  # boundary (a read that runs across it) and past 1000000h (the third byte). The record texts
  # begin 34 bytes into their blocks, with "Record NNNNN" on a line of its own.
  read -r -a boundary_records < <(grep -boa "Record [0-9]\{5\}$" "$main/palmdex.xdb" |
    awk -F'[: ]' '{ b = $1 - 34; r = $3 + 0
      if (a == "" && b >= 32768) a = r
      if (c == "" && b >= 65536) c = r
      if (d == "" && b >= 65536 && b % 65536 >= 65024) d = r
      if (e == "" && b >= 16777216) e = r }
      END { print a, c, d, e }')
  if [ "${#boundary_records[@]}" -ne 4 ]; then
    echo "FAIL the large index lacks a record past one of the boundaries (${boundary_records[*]:-})"
    exit 1
  fi
  n=0
  for record in "${boundary_records[@]}"; do
    n=$((n + 1))
    run_case "boundary${n}_detail"   main $ok 0 "$(tag_keys "$record")"
    run_case "boundary${n}_overview" main $ok 0 "$(tag_keys "$record") F6"
    run_case "boundary${n}_split"    main $ok 0 "$(tag_keys "$record") F6 F6"
  done
  #        name                 index    identity   quits keys
  run_case end_of_alphabet      main     $ok        0 "z y"
  run_case end_of_alphabet_views main    $ok        0 "z y F6 F6"
  run_case end_of_alphabet_pgdn main     $ok        0 "z y PgDn PgDn"
  run_case home                 main     $ok        0 "z y Home"
  run_case end                  main     $ok        0 "z y End F6"
  run_case end_split            main     $ok        0 "End F6 F6"
  run_case over64k_about        over64k  $ok        0 "F2"
  run_case over64k_end          over64k  $ok        0 "End F6 F6"
fi

if [ "$set_name" = sample ]; then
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
  run_case form_after_stopped_save main $ok 0 "F5" "" "" taken_back
  run_case form_beside_stopped_save main $ok 0 "F5" "" "" beside_the_file
  run_case form_after_cut_save main $ok 0 "F5" "" "" cut_short
  run_case form_not_saved main $ok 0 "F5 x F10" "" "" read_only_card
  run_case form_not_saved_then_esc main $ok 0 "F5 x F10 Enter y Esc" "" "" read_only_card
fi

if [ "$set_name" = sample ] && [ -n "$holdmem" ]; then
  # About 7 KB free beside PALMDEX.COM's own 35 KB: room for the About window's save buffer
  # (5,467 bytes), not for the help window's (14,151) or the settings form's (14,783). Those two
  # do not open and draw nothing; F1 and F5 take no key, so Tab goes to the browser (no command),
  # F10 is PgDn, and About opens as usual.
  run_case low_memory main $ok 0 "k e y PgDn F2" "k e y F1 F5 Tab F10 F2" "HOLDMEM 42 > HOLDMEM.TXT"

  # Room for the program's file, not for its data and stack: it says so and ends with exit code 1
  # (which the next commands find in DOS's own memory).
  name=too_little_memory
  cases+=("$name")
  dosdir="$work/$name/dos"
  make_index main "$dosdir"
  cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$holdmem" "$dosdir/"
  kb=$((($(wc -c < "$dos_dir/PALMDEX.COM") + 256 + 1023) / 1024))
  run_palmdex_in_dosbox "$dosdir" "$work/$name/dosbox.log" "" "" "HOLDMEM $kb > HOLDMEM.TXT"
  status="$(dos_errorlevel "$dosdir")"
  out="$(tr -d '\r' < "$(dos_file "$dosdir" OUT.TXT)" 2>/dev/null || true)"
  if [ "$status" != 1 ] || [ "$out" != "Palmdex needs more free memory." ]; then
    fail "$name" "with $kb KB free: errorlevel \"$status\", said \"$out\" ($(cat "$dosdir/HOLDMEM.TXT"))"
  else
    echo "ok   $name" > "$work/$name/RESULT"
  fi
fi

wait
failures=0
for name in "${cases[@]}"; do
  if [ -s "$work/$name/RESULT" ]; then
    cat "$work/$name/RESULT"
  else
    echo "FAIL $name: no verdict (see $work/$name)"
  fi
  grep -q '^ok' "$work/$name/RESULT" 2>/dev/null || failures=$((failures + 1))
done
if [ "$failures" -ne 0 ]; then
  echo "$failures DOSBox case(s) failed"
  exit 1
fi
echo "all DOSBox cases equal the headless viewer's"
