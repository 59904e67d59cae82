#!/usr/bin/env bash
# PALMIDX.COM in DOSBox on a FAT memory card (fat_card.sh: a disk image made with mkfs.fat,
# mounted with imgmount as drive C:), against palmdex-cli over the same files. The card holds the
# programs and the settings in C:\PALMDEX, where PALMIDX runs, and the databases in C:\_DAT, where
# the settings' patterns (c:\_dat\*.adb and so on) find them; the databases go onto the card in
# the order of their names, so that the directory gives them as the desktop sorts them.
#
#   palmidx_card.sh SET DOS_DIR CLI HEADLESS DBWRITER EXAMPLES REALDATA CUTOFF.COM HOLDMEM.COM
#                   WORK [FIXTURE_WRITER...]
#
# SET builds: the samples, the real files of REALDATA (skipped with a note when the folder is
#   absent) and 3,000 generated records in two NoteTaker files, those also with only 128 KB of
#   DOS memory free (HOLDMEM.COM: the buckets are larger than the memory, and are sorted in runs
#   on the card): palmdex.xdb, palmdex.ydb and the log (times aside) are palmdex-cli's, byte for
#   byte; then PALMDEX.COM under LXBIOS browses the built index, and its screens are those of
#   palmdex-headless over palmdex-cli's index.
# SET errors: builds that fail, each on a card that already holds an index: the database faults
#   the fixtures reach (the samples cut short at several places and with a bad signature, a text
#   file in a database's place, and one database file for each further build error that the
#   database files the FIXTURE_WRITERs write reach: the builder's and the console's tests, run
#   with PALMDEX_FIXTURE_DUMP), a pattern on a drive that is not there, a full card at several
#   stages of the build, and a working folder on a drive that refuses every change (a CD-ROM
#   drive). Where palmdex-cli can meet the same fault, PALMIDX ends as it does (errorlevel, the
#   log's last line, the index afterwards); a full or read-only card is build error 1, "Create
#   file failed". Always the previous index stays as it was and nothing else is left on the card.
# SET cutoff: a build stopped as by a power loss just before each of several of its changes to
#   the card (CUTOFF.COM, which ends the program at its Nth create, write, remove or rename call;
#   DOSBox writes every call through to the image, so the card holds what the first N-1 made).
#   Over the samples the moments are the first changes, three points of the middle and every
#   one of the commit at the end; over 1,500 generated records built with 100 KB of DOS memory
#   free (the larger buckets sorted in runs on the card), four points through the build. Then
#   PALMIDX starts again on the card, once with a damaged database among the
#   files (the build fails, so what the card holds is what the start made of the stopped build:
#   the whole old index or the whole new one, and nothing else) and once more without it (the
#   new index, and nothing else).
#
# The cases run four at a time, each on its own card.
set -euo pipefail

set_name="$1"
dos_dir="$2"
cli="$3"
headless="$4"
dbwriter="$5"
examples="$6"
realdata="$7"
cutoff="$8"
holdmem="$9"
work="${10}"
fixture_writers=("${@:11}")

if ! command -v dosbox >/dev/null; then
  echo "SKIPPED: dosbox is not installed"
  exit 0
fi
for tool in mkfs.fat mcopy; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (packages dosfstools, mtools)"
    exit 0
  fi
done

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fat_card.sh"
source "$here/large_index.sh"
rm -rf "$work"
mkdir -p "$work"
identity=4850,0102

# ---- Data sets: a folder of databases under their DOS names (upper case, 8.3)

# data_set NAME FROM...: copies the database files FROM into $work/sets/NAME/_dat (spelt as the
# patterns spell it: the desktop build takes the folder names as they stand).
data_set() {
  local name="$1" file
  shift
  mkdir -p "$work/sets/$name/_dat"
  for file in "$@"; do
    cp "$file" "$work/sets/$name/_dat/$(basename "$file" | tr 'a-z' 'A-Z')"
  done
}

# ---- The desktop's build, the reference

# reference DIR SET [CFG]: palmdex-cli builds in DIR over the set (drive C: is the set's folder),
# with the settings file CFG when given and, when DIR already holds a pair, over that pair. Its
# log goes to DIR/log.txt, its exit status to DIR/status.
reference() {
  local dir="$1" set="$2" cfg="${3:-}" status=0
  mkdir -p "$dir"
  [ -z "$cfg" ] || cp "$cfg" "$dir/palmdex.cfg"
  "$cli" -C "$dir" --drive "C=$work/sets/$set" build >"$dir/log.txt" 2>"$dir/stderr.txt" ||
    status=$?
  echo "$status" >"$dir/status"
}

# A log without its times (the hour right-justified in two places, so " 0:04:12.34" before ten),
# with LF line ends and no empty line at its end: what must be equal.
plain_log() { tr -d '\r' <"$1" | sed 's/[ 0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9]/TIME/g' | sed '/^$/d'; }
last_log_line() { plain_log "$1" | tail -n 1; }

# ---- The card

# new_card IMAGE SET KB [OLD_PAIR_DIR [CFG]]: a card of KB kilobytes with the programs in
# C:\PALMDEX, the set's databases in C:\_DAT (in the order of their names), the pair of
# OLD_PAIR_DIR in C:\PALMDEX when given, and the settings file CFG.
new_card() {
  local image="$1" set="$2" kb="$3" old="${4:-}" cfg="${5:-}" file
  make_card "$image" "$kb"
  card_put "$image" "$dos_dir/PALMIDX.COM" PALMDEX/PALMIDX.COM
  card_put "$image" "$dos_dir/PALMDEX.COM" PALMDEX/PALMDEX.COM
  card_put "$image" "$dos_dir/LXBIOS.COM" PALMDEX/LXBIOS.COM
  [ -z "$cfg" ] || card_put "$image" "$cfg" PALMDEX/PALMDEX.CFG
  if [ -n "$old" ]; then
    card_put "$image" "$old/palmdex.xdb" PALMDEX/PALMDEX.XDB
    card_put "$image" "$old/palmdex.ydb" PALMDEX/PALMDEX.YDB
  fi
  while IFS= read -r file; do
    card_put "$image" "$work/sets/$set/_dat/$file" "_DAT/$file"
  done < <(ls "$work/sets/$set/_dat" | LC_ALL=C sort)
}

mapfile -t status_commands < <(status_to 'D:\STATUS.TXT')

# build_on_card IMAGE RESULTS [DOS_COMMAND...]: PALMIDX in C:\PALMDEX, its log into RESULTS/OUT.TXT,
# its errorlevel into RESULTS/STATUS.TXT; the DOS_COMMANDs (D:\CUTOFF, D:\HOLDMEM) run first, and
# what CUTOFF noted goes into RESULTS/CUTOFF.TXT.
build_on_card() {
  local image="$1" results="$2" before=("${@:3}")
  mkdir -p "$results"
  cp "$cutoff" "$holdmem" "$results/"
  run_on_card "$image" "$results" "$results/dosbox.log" "${before[@]}" \
    'PALMIDX > D:\OUT.TXT' "${status_commands[@]}" 'D:\CUTOFF /R > D:\CUTOFF.TXT'
}

# The files a card's working folder holds besides the programs, upper case, one a line.
folder_files() { card_files "$1" PALMDEX | grep -v -x -e PALMIDX.COM -e PALMDEX.COM -e LXBIOS.COM || true; }

# Each case writes its verdict lines into its folder's RESULT; the lines begin with ok or FAIL.
fail() { echo "FAIL $1: $2" >>"$work/$1/RESULT"; }
cases=()
run_case() {
  local name="$1"
  shift
  cases+=("$name")
  mkdir -p "$work/$name"
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
  { "$@"; [ -s "$work/$name/RESULT" ] || echo "ok   $name" >"$work/$name/RESULT"; } &
}

# same_pair NAME IMAGE DIR WHAT: the card's pair is DIR's, byte for byte.
same_pair() {
  local name="$1" image="$2" dir="$3" what="$4" file
  for file in XDB YDB; do
    local lower
    lower=$(echo "$file" | tr 'A-Z' 'a-z')
    rm -f "$work/$name/card.$lower"
    if ! card_get "$image" "PALMDEX/PALMDEX.$file" "$work/$name/card.$lower" 2>/dev/null; then
      fail "$name" "no PALMDEX.$file on the card ($what)"
    elif ! cmp -s "$work/$name/card.$lower" "$dir/palmdex.$lower"; then
      fail "$name" "PALMDEX.$file differs from $what ($work/$name/card.$lower, $dir/palmdex.$lower)"
    fi
  done
}

# only_the_pair NAME IMAGE [CFG]: the working folder holds the pair (and the settings file) and
# nothing else, and the card's root only what was put there.
only_the_pair() {
  local name="$1" image="$2" expected
  expected=$(printf '%s\n' PALMDEX.XDB PALMDEX.YDB ${3:+PALMDEX.CFG} | LC_ALL=C sort)
  local found
  found=$(folder_files "$image")
  [ "$found" = "$expected" ] ||
    fail "$name" "the working folder holds $(echo $found), not $(echo $expected)"
  found=$(card_files "$image" "" | grep -v -x FILLER.BIN || true)
  [ -z "$found" ] || fail "$name" "the card's root holds $(echo $found)"
}

# ---- builds

# check_build NAME SET KB FREE KEYS...: PALMIDX over the set, with FREE KB of DOS memory free (""
# for all there is), is palmdex-cli's; then PALMDEX.COM with each key script shows
# palmdex-headless's screen over palmdex-cli's index.
check_build() {
  local name="$1" set="$2" kb="$3" free="$4"
  shift 4
  local dir="$work/$name" image="$work/$name/card.img"
  reference "$dir/cli" "$set"
  new_card "$image" "$set" "$kb"
  build_on_card "$image" "$dir/dos" ${free:+"D:\\HOLDMEM $free > D:\\HOLDMEM.TXT"}
  local status
  status=$(dos_status "$dir/dos/STATUS.TXT")
  [ "$status" = "$(cat "$dir/cli/status")" ] ||
    fail "$name" "errorlevel \"$status\", palmdex-cli's exit status $(cat "$dir/cli/status") (see $dir/dos)"
  if ! diff <(plain_log "$dir/cli/log.txt") <(plain_log "$dir/dos/OUT.TXT") >"$dir/log.diff"; then
    fail "$name" "the log differs from palmdex-cli's ($dir/log.diff)"
  fi
  same_pair "$name" "$image" "$dir/cli" "palmdex-cli's"
  only_the_pair "$name" "$image"

  local keys n=0
  for keys in "$@"; do
    n=$((n + 1))
    local results="$dir/view$n"
    mkdir -p "$results"
    printf '%s\r\n' "$keys" >"$results/KEYS.TXT"
    run_on_card "$image" "$results" "$results/dosbox.log" \
      "LXBIOS /I $identity /K D:\\KEYS.TXT /P D:\\SCREEN.PBM > D:\\INSTALL.TXT" \
      'PALMDEX > D:\OUT.TXT'
    "$headless" -C "$dir/cli" --identity "$identity" --keys "$keys" \
      --screenshot "$results/host.pbm" >"$results/host.out" || true
    if [ ! -f "$results/SCREEN.PBM" ]; then
      fail "$name" "PALMDEX wrote no screen for \"$keys\" (see $results)"
    elif ! cmp -s "$results/SCREEN.PBM" "$results/host.pbm"; then
      fail "$name" "PALMDEX's screen for \"$keys\" differs from the headless one ($results)"
    fi
  done
}

# ---- errors

# check_error NAME SET KB [CFG]: a failing build on a card that holds the samples' index. With a
# CFG the pair palmdex-cli leaves is the expectation; the log's last line and the errorlevel are
# its too.
check_error() {
  local name="$1" set="$2" kb="$3" cfg="${4:-}"
  local dir="$work/$name" image="$work/$name/card.img"
  mkdir -p "$dir/cli"
  cp "$work/old/palmdex.xdb" "$work/old/palmdex.ydb" "$dir/cli/"
  reference "$dir/cli" "$set" "$cfg"
  new_card "$image" "$set" "$kb" "$work/old" "$cfg"
  build_on_card "$image" "$dir/dos"
  expect_as_cli "$name" "$image" "$dir"
  only_the_pair "$name" "$image" "$cfg"
}

# expect_as_cli NAME IMAGE DIR: errorlevel, last log line and the pair afterwards are those of
# palmdex-cli in DIR/cli.
expect_as_cli() {
  local name="$1" image="$2" dir="$3" status
  status=$(dos_status "$dir/dos/STATUS.TXT")
  [ "$status" = "$(cat "$dir/cli/status")" ] ||
    fail "$name" "errorlevel \"$status\", palmdex-cli's exit status $(cat "$dir/cli/status") (see $dir/dos)"
  local dos_line cli_line
  dos_line=$(last_log_line "$dir/dos/OUT.TXT")
  cli_line=$(last_log_line "$dir/cli/log.txt")
  [ "$dos_line" = "$cli_line" ] ||
    fail "$name" "the log ends with \"$dos_line\", palmdex-cli's with \"$cli_line\""
  same_pair "$name" "$image" "$dir/cli" "the pair palmdex-cli leaves"
}

# check_full NAME FREE: the samples' build on a card with only FREE bytes free and the samples'
# index of fewer files on it: "Create file failed", the old index kept.
check_full() {
  local name="$1" free="$2"
  local dir="$work/$name" image="$work/$name/card.img"
  new_card "$image" samples 3000 "$work/old"
  fill_card "$image" "$free"
  build_on_card "$image" "$dir/dos"
  expect_create_failed "$name" "$dir/dos"
  same_pair "$name" "$image" "$work/old" "the previous pair"
  only_the_pair "$name" "$image"
}

expect_create_failed() {
  local name="$1" results="$2" status line
  status=$(dos_status "$results/STATUS.TXT")
  line=$(last_log_line "$results/OUT.TXT")
  [ "$status" = 1 ] && [ "$line" = "Error: Create file failed" ] ||
    fail "$name" "errorlevel \"$status\" after \"$line\", not 1 after \"Error: Create file failed\" (see $results)"
}

# check_read_only NAME: the working folder on a CD-ROM drive (E:, the programs and an index in
# it), the databases on the card: nothing can be written, the index stays.
check_read_only() {
  local name="$1"
  local dir="$work/$name" image="$work/$name/card.img"
  new_card "$image" samples 3000
  mkdir -p "$dir/cdrom" "$dir/dos"
  cp "$dos_dir/PALMIDX.COM" "$work/old/palmdex.xdb" "$work/old/palmdex.ydb" "$dir/cdrom/"
  run_on_card "$image" "$dir/dos" "$dir/dos/dosbox.log" "mount e \"$dir/cdrom\" -t cdrom" 'e:' \
    'PALMIDX > D:\OUT.TXT' "${status_commands[@]}" 'c:'
  expect_create_failed "$name" "$dir/dos"
  local file
  for file in palmdex.xdb palmdex.ydb; do
    cmp -s "$dir/cdrom/$file" "$work/old/$file" || fail "$name" "$file was changed"
  done
  local left
  left=$(ls "$dir/cdrom" | grep -v -x -e PALMIDX.COM -e palmdex.xdb -e palmdex.ydb || true)
  [ -z "$left" ] || fail "$name" "the read-only folder holds $(echo $left)"
}

# ---- cutoff

# check_cut NAME N KIND: the build of card KIND (cut_samples.img, cut_runs.img: its databases
# over the index of fewer files), stopped just before its Nth change of the card, then started
# again as described at the top; palmdex-cli's index of its databases is in $work/KIND. The
# builds of cut_runs have only 100 KB of DOS memory free.
check_cut() {
  local name="$1" n="$2" kind="$3"
  local dir="$work/$name" image="$work/$name/card.img" new="$work/$3"
  local hold=()
  [ "$kind" != cut_runs ] || hold=("D:\\HOLDMEM 100 > D:\\HOLDMEM.TXT")
  cp "$work/$kind.img" "$image"
  build_on_card "$image" "$dir/stopped" "D:\\CUTOFF $n > D:\\INSTALL.TXT" "${hold[@]}"
  local status
  status=$(dos_status "$dir/stopped/STATUS.TXT")
  [ "$status" = 7 ] || fail "$name" "the build was not stopped at change $n (errorlevel \"$status\")"

  # Started again with a damaged database first among the files: the build fails at it.
  card_put "$image" "$work/damaged.adb" _DAT/AAAA.ADB
  build_on_card "$image" "$dir/again" "${hold[@]}"
  status=$(dos_status "$dir/again/STATUS.TXT")
  [ "$status" = 1 ] || fail "$name" "the build over the damaged database gave errorlevel \"$status\""
  local which=""
  if same_pair_quietly "$image" "$work/old" "$dir"; then which=old
  elif same_pair_quietly "$image" "$new" "$dir"; then which=new
  fi
  [ -n "$which" ] || fail "$name" "after the stop the card holds neither the old nor the new pair (see $dir)"
  echo "$which" >"$dir/which"
  only_the_pair "$name" "$image"

  card_remove "$image" _DAT/AAAA.ADB
  build_on_card "$image" "$dir/last" "${hold[@]}"
  status=$(dos_status "$dir/last/STATUS.TXT")
  [ "$status" = 0 ] || fail "$name" "the next build gave errorlevel \"$status\""
  same_pair "$name" "$image" "$new" "palmdex-cli's"
  only_the_pair "$name" "$image"
}

same_pair_quietly() {
  local image="$1" pair="$2" dir="$3"
  rm -f "$dir/pair.xdb" "$dir/pair.ydb"
  card_get "$image" PALMDEX/PALMDEX.XDB "$dir/pair.xdb" 2>/dev/null &&
    card_get "$image" PALMDEX/PALMDEX.YDB "$dir/pair.ydb" 2>/dev/null &&
    cmp -s "$dir/pair.xdb" "$pair/palmdex.xdb" && cmp -s "$dir/pair.ydb" "$pair/palmdex.ydb"
}

# ---- The sets

data_set samples "$examples"/_dat/*
# The samples' index, one database short, stands on the cards as the index built before.
data_set fewer "$examples"/_dat/APPT.ADB "$examples"/_dat/PHONE.PDB "$examples"/_dat/NOTES.NDB
reference "$work/old" fewer
# The cut short databases live in copies of the samples, cut as a card error or a stopped copy
# leaves them.
printf 'XXXXXXXXXXXXXXXX' >"$work/damaged.adb"

case "$set_name" in
  builds)
    run_case samples check_build samples samples 3000 "" "" "k e y" "k e y F6" "t r a F6 F6" "F2"
    if [ -d "$realdata" ] && ls "$realdata" | grep -qi '\.[apng]db$'; then
      data_set realdata $(ls -d "$realdata"/* | grep -i '\.[apng]db$')
      run_case realdata check_build realdata realdata 3000 "" "" "a F6" "e F6 F6" "F2"
    else
      echo "note: $realdata is not there; the build over the real files is skipped"
    fi
    make_large_index "$dbwriter" "$cli" "$work/large" 3000 2 0
    data_set records "$work/large/src/_dat"/*
    run_case records check_build records records 12000 "" "" "$(tag_keys 1234)" "$(tag_keys 2999) F6" "End F6 F6" "F2"
    run_case records_in_128k check_build records_in_128k records 12000 128 "$(tag_keys 17) F6" "F2"
    ;;
  errors)
    # Where the samples' databases are cut: inside the signature, right behind it, inside the
    # header record, and further on in each file (a third, two thirds, ten bytes short of the
    # end). Each reaches one of the build errors that palmdex-cli reports for it.
    n=0
    for file in APPT.ADB PHONE.PDB NOTES.NDB SAMPLE.GDB; do
      size=$(wc -c <"$examples/_dat/$file")
      for cut in 2 10 $((size / 3)) $((size - 10)); do
        n=$((n + 1))
        set="cut_${file%%.*}_$cut"
        data_set "$set" "$examples"/_dat/*
        head -c "$cut" "$examples/_dat/$file" >"$work/sets/$set/_dat/$file"
        run_case "$set" check_error "$set" "$set" 3000
      done
    done
    data_set bad_signature "$examples"/_dat/*
    { printf 'hcd\0'; tail -c +5 "$examples/_dat/PHONE.PDB"; } >"$work/sets/bad_signature/_dat/PHONE.PDB"
    run_case bad_signature check_error bad_signature bad_signature 3000
    data_set not_a_database "$examples"/_dat/*
    cp "$examples/README.md" "$work/sets/not_a_database/_dat/NOTES.NDB"
    run_case not_a_database check_error not_a_database not_a_database 3000
    # One fixture for each build error that the fixtures reach: the smallest file (by size, then
    # name) of those that palmdex-cli ends with that error over, alone.
    if [ ${#fixture_writers[@]} -gt 0 ]; then
      fixtures="$work/fixtures"
      mkdir -p "$fixtures" "$work/fixture-scratch"
      for writer in "${fixture_writers[@]}"; do
        (cd "$work/fixture-scratch" && PALMDEX_FIXTURE_DUMP="$fixtures" "$writer" >/dev/null 2>&1) || {
          echo "FAIL $writer, which writes the fixtures, failed"
          exit 1
        }
      done
      declare -A fixture_of=()
      while read -r size file; do
        one="$work/fixture-probe"
        rm -rf "$one"
        data_set probe "$file"
        mkdir -p "$one"
        status=0
        "$cli" -C "$one" --drive "C=$work/sets/probe" build >"$one/log.txt" 2>/dev/null || status=$?
        rm -rf "$work/sets/probe"
        [ "$status" = 1 ] || continue
        line=$(last_log_line "$one/log.txt")
        [ -n "${fixture_of[$line]:-}" ] || fixture_of[$line]="$file"
      done < <(for f in "$fixtures"/*; do echo "$(wc -c <"$f") $f"; done | LC_ALL=C sort -k1,1n -k2)
      if [ ${#fixture_of[@]} -lt 3 ]; then
        echo "FAIL the fixtures reach only ${#fixture_of[@]} build errors: their dump broke"
        exit 1
      fi
      n=0
      for line in "${!fixture_of[@]}"; do
        n=$((n + 1))
        file="${fixture_of[$line]}"
        set="fixture_$(echo "${line#Error: }" | tr -c 'A-Za-z0-9\n' '_' | tr 'A-Z' 'a-z' | sed 's/_*$//')"
        # The fixture beside the samples, as a database of its kind named to come first.
        data_set "$set" "$examples"/_dat/*
        cp "$file" "$work/sets/$set/_dat/AAAA.${file##*.}"
        run_case "$set" check_error "$set" "$set" 3000
      done
    fi
    # A pattern on drive Q:, which is not there, beside the samples' own.
    printf 'q:\\_dat\\*.adb\r\nc:\\_dat\\*.pdb\r\n\r\n\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n' >"$work/missing_drive.cfg"
    run_case missing_drive check_error missing_drive samples 3000 "$work/missing_drive.cfg"
    # The full card: the new pair itself cannot fit beside the old one at any of these, so the
    # build must fail wherever it stands then: nothing free at all, half the record text file,
    # the record text file and a quarter of the word index, all but a kilobyte of the pair.
    reference "$work/new" samples
    xdb=$(wc -c <"$work/new/palmdex.xdb")
    ydb=$(wc -c <"$work/new/palmdex.ydb")
    run_case full_nothing check_full full_nothing 0
    run_case full_in_export check_full full_in_export $((xdb / 2))
    run_case full_in_words check_full full_in_words $((xdb + ydb / 4))
    run_case full_at_the_end check_full full_at_the_end $((xdb + ydb - 1024))
    run_case read_only_card check_read_only read_only_card
    ;;
  cutoff)
    # The samples, and 1,500 generated records built with 100 KB free, whose larger buckets are
    # sorted in runs on the card and merged.
    reference "$work/cut_samples" samples
    new_card "$work/cut_samples.img" samples 3000 "$work/old"
    make_large_index "$dbwriter" "$cli" "$work/large" 1500 1 0
    data_set runs "$work/large/src/_dat"/*
    reference "$work/cut_runs" runs
    new_card "$work/cut_runs.img" runs 8000 "$work/old"
    for kind in cut_samples cut_runs; do
      # The changes of a whole build, counted.
      hold=()
      [ "$kind" != cut_runs ] || hold=('D:\HOLDMEM 100 > D:\HOLDMEM.TXT')
      mkdir -p "$work/count_$kind"
      cp "$work/$kind.img" "$work/count_$kind/card.img"
      build_on_card "$work/count_$kind/card.img" "$work/count_$kind" 'D:\CUTOFF 0 > D:\INSTALL.TXT' \
        "${hold[@]}"
      total=$(tr -d '\r' <"$work/count_$kind/CUTOFF.TXT" | awk '$1 == "changes" { print $2 }')
      if [ -z "$total" ] || [ "$total" -lt 10 ]; then
        echo "FAIL the whole build of $kind made \"${total:-no}\" changes (see $work/count_$kind)"
        exit 1
      fi
      echo "$total" >"$work/count_$kind/total"
      if [ "$kind" = cut_samples ]; then
        # The first changes, three in the middle, and the last ten: the commit and what is just
        # before it.
        moments=(1 2 3 $((total / 4)) $((total / 2)) $((total * 3 / 4)))
        for ((k = total - 9; k <= total; k++)); do moments+=("$k"); done
      else
        # Through the export, the extraction and the sort in runs.
        moments=($((total / 5)) $((total * 2 / 5)) $((total * 3 / 5)) $((total * 4 / 5)))
      fi
      for n in $(printf '%s\n' "${moments[@]}" | sort -n -u); do
        run_case "${kind}_at_$n" check_cut "${kind}_at_$n" "$n" "$kind"
      done
    done
    ;;
  *)
    echo "palmidx_card.sh: unknown set $set_name" >&2
    exit 2
    ;;
esac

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
if [ "$set_name" = cutoff ]; then
  echo "changes of a whole build: $(cat "$work/count_cut_samples/total") (samples)," \
    "$(cat "$work/count_cut_runs/total") (1,500 records in 100 KB); after the stop the card held:"
  for name in "${cases[@]}"; do printf '  %s %s\n' "$name" "$(cat "$work/$name/which" 2>/dev/null)"; done
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
