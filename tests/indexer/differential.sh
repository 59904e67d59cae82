#!/usr/bin/env bash
# The palmtop's index builder (palmidx-native, the C89 code of PALMIDX.COM) against the desktop
# builder (palmdex-cli build) over the same folders: the samples, the real files beside the
# clone (when present), every database fixture that the builder's and the console's tests write,
# a corpus of 20,000 records, and a few folders that exercise the driver (settings, leftovers of
# a killed build, a previous pair, a damaged file). Each folder is built by both, the palmtop's
# builder once with ample block memory and once with so little that its sort writes runs to the
# disk and merges them (for the fixtures, less than their lookup tables take): the same
# palmdex.xdb and palmdex.ydb, the same log (times masked), the same exit status, the same files
# left in the folder. A third build has less memory than the word extraction needs: the
# desktop's outcome where it fails, else "Out of memory" with nothing written.
#
#   differential.sh CLI NATIVE DBWRITER BUILDER_TESTS CLI_TESTS SCRATCH [REALDATA]
set -euo pipefail
cli="$1" native="$2" dbwriter="$3" builder_tests="$4" cli_tests="$5" scratch="$6"
realdata="${7:-}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/tests/dos/large_index.sh"

mkdir -p "$scratch"
work="$(mktemp -d "$scratch/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Little block memory: the sort then holds 630 entries per area, so that the corpus's buckets go
# through run files in several passes.
small_memory=40000
# Less than a lookup table of the fixtures takes, barely more than the word extraction's least:
# the reader then finds every record and table where it lies in the file.
fixture_memory=3000
# Less than the word extraction's least: a build the desktop finishes ends "Out of memory" at
# "Generate index", having written nothing; any other outcome is the desktop's.
tiny_memory=1000
compared=0
failures=0

# Every file of folder $1 (relative path and checksum), sorted.
listing() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r md5sum); }

mask_times() { sed -E 's/^(Starttime|Endtime): .*/\1: (time)/'; }

# compare NAME FOLDER [SMALL_MEMORY]: builds copies of FOLDER with both builders and reports
# differences.
compare() {
  local name="$1" folder="$2" small="${3:-$small_memory}" memory
  local desk="$work/desk" ours="$work/ours"
  rm -rf "$desk"
  cp -r "$folder" "$desk"
  local desk_status=0
  "$cli" -C "$desk" --drive "C=$desk" build 2>/dev/null | mask_times > "$work/desk.log" ||
    desk_status=${PIPESTATUS[0]}
  for memory in 16777216 "$small"; do
    rm -rf "$ours"
    cp -r "$folder" "$ours"
    local our_status=0
    "$native" -C "$ours" --drive "C=$ours" --memory "$memory" | mask_times > "$work/ours.log" ||
      our_status=${PIPESTATUS[0]}
    compared=$((compared + 1))
    local problem=""
    [ "$desk_status" = "$our_status" ] || problem="exit status $desk_status against $our_status"
    cmp -s "$work/desk.log" "$work/ours.log" || problem="${problem:+$problem; }the log differs"
    [ "$(listing "$desk")" = "$(listing "$ours")" ] ||
      problem="${problem:+$problem; }the folder's files differ"
    if [ -n "$problem" ]; then
      failures=$((failures + 1))
      echo "DIFFERENT: $name (--memory $memory): $problem"
      diff "$work/desk.log" "$work/ours.log" | head -20 || true
      diff <(listing "$desk") <(listing "$ours") | head -20 || true
    fi
  done
  compare_tiny "$name" "$folder" "$desk_status"
}

# compare_tiny NAME FOLDER DESK_STATUS: the palmtop's builder over a copy of FOLDER with too little
# block memory for the word extraction, against the desktop's build just made: where the desktop
# failed, the same log, status and files; where it succeeded, its log up to "Generate index",
# then "Out of memory", and no file written or changed (the leftovers of a killed build may be
# gone).
compare_tiny() {
  local name="$1" folder="$2" desk_status="$3" ours="$work/ours"
  rm -rf "$ours"
  cp -r "$folder" "$ours"
  local our_status=0
  "$native" -C "$ours" --drive "C=$ours" --memory "$tiny_memory" | mask_times > "$work/ours.log" ||
    our_status=${PIPESTATUS[0]}
  compared=$((compared + 1))
  local problem="" expected="$work/expected.log"
  if [ "$desk_status" = 0 ]; then
    # The desktop's log up to its "Generate index" line, then the error.
    sed -n '/^Generate index/q;p' "$work/desk.log" > "$expected"
    printf 'Generate index \nError: Out of memory\n' >> "$expected"
    [ "$our_status" = 1 ] || problem="exit status 1 against $our_status"
    [ -z "$(comm -13 <(listing "$folder" | sort) <(listing "$ours" | sort))" ] ||
      problem="${problem:+$problem; }a file was written"
  else
    cp "$work/desk.log" "$expected"
    [ "$desk_status" = "$our_status" ] || problem="exit status $desk_status against $our_status"
    [ "$(listing "$desk")" = "$(listing "$ours")" ] ||
      problem="${problem:+$problem; }the folder's files differ"
  fi
  cmp -s "$expected" "$work/ours.log" || problem="${problem:+$problem; }the log differs"
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "DIFFERENT: $name (--memory $tiny_memory): $problem"
    diff "$expected" "$work/ours.log" | head -20 || true
  fi
}

# A folder holding `_dat` with the given database files (no settings: the built-in patterns).
folder_of() {
  local folder="$1"
  shift
  rm -rf "$folder"
  mkdir -p "$folder/_dat"
  cp "$@" "$folder/_dat/"
}

# The samples, with their own settings.
compare samples "$root/examples"

# The real files.
if [ -n "$realdata" ] && [ -d "$realdata" ] &&
  ls "$realdata" | grep -qiE '\.(adb|pdb|ndb|gdb)$'; then
  files=()
  for f in "$realdata"/*; do
    case "${f,,}" in *.adb | *.pdb | *.ndb | *.gdb) files+=("$f") ;; esac
  done
  folder_of "$work/real" "${files[@]}"
  compare realdata "$work/real"
else
  echo "skipped: no real files in ${realdata:-(none given)}"
fi

# Every database fixture the builder's and the console's tests write, one folder each.
fixtures="$work/fixtures"
mkdir -p "$fixtures" "$work/test-scratch"
(cd "$work/test-scratch" && PALMDEX_FIXTURE_DUMP="$fixtures" "$builder_tests" >/dev/null 2>&1 &&
  PALMDEX_FIXTURE_DUMP="$fixtures" "$cli_tests" >/dev/null 2>&1) || {
  echo "the tests that write the fixtures failed"
  exit 1
}
fixture_count=0
for f in "$fixtures"/*; do
  folder_of "$work/one" "$f"
  compare "fixture $(basename "$f")" "$work/one" "$fixture_memory"
  fixture_count=$((fixture_count + 1))
done
[ "$fixture_count" -gt 50 ] || {
  echo "only $fixture_count fixtures were written: the dump of the tests' fixtures broke"
  exit 1
}

# The driver's own paths, over the samples' files.
samples=("$root"/examples/_dat/*)
drive_folder="$work/driver"
folder_of "$drive_folder" "${samples[@]}"
# Settings: other word lengths, the date option off, patterns without a drive, a pattern that
# finds every file twice, an unmapped drive, a short file.
write_cfg() {
  local folder="$1"
  shift
  printf '%s\r\n' "$@" > "$folder/palmdex.cfg"
}
write_cfg "$drive_folder" 'c:\_dat\*.*' '' '' '' '' '' '' '' ' 5' '0'
compare "settings: length 5, no dates, *.*" "$drive_folder"
write_cfg "$drive_folder" '_dat\*.gdb' '_dat/*.adb' 'C:\_DAT\*.*' 'd:\_dat\*.adb' '' '' '' '' '25' '7'
compare "settings: relative, twice, unmapped drive, length 25" "$drive_folder"
write_cfg "$drive_folder" 'c:\_dat\?????.?db' 'c:\_dat\*.' 'c:\_dat\'
compare "settings: wildcards, a short file" "$drive_folder"
rm "$drive_folder/palmdex.cfg"
# Leftovers of a killed build and a previous pair: removed, replaced.
for name in A.ydb Z.ydb palmdex~.xdb palmdex~.ydb; do echo stale > "$drive_folder/$name"; done
echo old > "$drive_folder/palmdex.xdb"
echo old > "$drive_folder/palmdex.ydb"
compare "leftovers and a previous pair" "$drive_folder"
# A damaged database: the build error, the previous pair untouched, nothing left behind.
"$dbwriter" --damage 6 "$root/examples/src/PHONE.PDB.txt" "$drive_folder/_dat/PHONE.PDB"
compare "a damaged database beside a previous pair" "$drive_folder" "$fixture_memory"

# A corpus of 20,000 records in ten NoteTaker files.
make_large_index "$dbwriter" "$cli" "$work/corpus" 20000 10 0
folder_of "$work/large" "$work/corpus/src/_dat"/*
compare "corpus of 20,000 records" "$work/large"

echo "compared $compared builds: $failures different"
[ "$failures" -eq 0 ]
