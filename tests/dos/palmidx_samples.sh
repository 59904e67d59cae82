#!/usr/bin/env bash
# palmidx_samples.sh DOS_DIR CLI HOLDMEM.COM CTRLC.COM EXAMPLES WORK
# PALMIDX.COM in DOSBox over the sample databases against palmdex-cli over the same files: drive
# C: is a folder holding the samples in C:\_dat, PALMIDX.COM and HOLDMEM.COM, and one DOSBox run
# builds in it, one build after the other:
#   C:\         with the samples' palmdex.cfg (patterns relative to the working directory)
#   C:\BAD      patterns that find an appointment book, then a file with a wrong signature
#               (C:\broken\BROKEN.GDB): a build error
#   C:\FREE128  no palmdex.cfg (the default patterns, c:\_dat\...), with only 128 KB of DOS
#               memory free (HOLDMEM)
#   C:\FREE40   the same with 40 KB free: too little even for the program itself
#   C:\STOP     the default patterns built, then again with a Ctrl+C waiting (CTRLC.COM): the
#               build stops with errorlevel 1 and leaves the first pair as it was
# and PALMIDX /? and PALMIDX with a wrong argument. Two more DOSBox runs take the N KB that
# PALMIDX said it needs (the memory DOS starts it in): with N + 1 KB free (DOS takes the copy of
# the environment from the same memory) it builds C:\FREEN, with N - 1 (room for the program,
# not for the build) it says so again in C:\FREELESS. palmdex-cli builds the same folders with
# drive C: mapped to the same files. Each DOS build must leave palmdex.xdb and palmdex.ydb of
# the very bytes of palmdex-cli's (and no other file in its folder), the same log on standard
# output (CR LF for LF, the times apart) and errorlevel 0, or 1 after the build error; with too
# little memory PALMIDX says so, with errorlevel 1, and writes nothing.
set -euo pipefail

dos_dir=$(realpath "$1")
cli=$(realpath "$2")
holdmem=$(realpath "$3")
ctrlc=$(realpath "$4")
examples=$(realpath "$5")
work=$(realpath -m "$6")

command -v dosbox >/dev/null || { echo "SKIPPED: dosbox is not installed"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "palmidx_samples: FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
card="$work/card"   # drive C: of DOSBox
host="$work/host"   # the same folders built by palmdex-cli
mkdir -p "$card/BAD" "$card/FREE128" "$card/FREE40" "$card/FREEN" "$card/FREELESS" "$card/STOP" \
  "$card/broken" \
  "$host"
cp -r "$examples/_dat" "$card/_dat"
cp "$examples/palmdex.cfg" "$card/palmdex.cfg"
printf 'not a database file\r\n' >"$card/broken/BROKEN.GDB"
printf 'c:\\_dat\\appt.adb\r\nc:\\broken\\*.gdb\r\n\r\n\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n' >"$card/BAD/palmdex.cfg"
cp "$dos_dir/PALMIDX.COM" "$holdmem" "$ctrlc" "$card/"
# palmdex-cli's copy of the card: the host's names are case-sensitive, so the samples' folder
# is _dat and the settings palmdex.cfg on both (DOSBox finds them whatever the case).
cp -r "$card" "$host/card"

# The runs, as a batch file (DOSBox takes only so much text of -c commands). Each errorlevel
# test appends: DOSBox opens a redirection even when its condition is false.
status_lines() { printf 'if errorlevel 1 echo 1 >> %s\r\nif not errorlevel 1 echo 0 >> %s\r\n' "$1" "$1"; }
# FOLDER: PALMIDX there, its output and errorlevel into FOLDER.OUT and FOLDER.ST.
build_in() { printf 'cd %s\r\n..\\PALMIDX > ..\\%s.OUT\r\n' "$1" "$1" && status_lines "..\\$1.ST" && printf 'cd ..\r\n'; }
run_batch() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$here/dosbox.conf" \
    -c "mount c \"$card\"" -c "c:" -c "call RUN" -c "exit" >>"$work/dosbox.log" 2>&1 || true
}
{
  printf 'PALMIDX > ROOT.OUT\r\n' && status_lines ROOT.ST
  build_in BAD
  printf 'PALMIDX /? > USAGE.OUT\r\n' && status_lines USAGE.ST
  printf 'PALMIDX /x > WRONG.OUT\r\n' && status_lines WRONG.ST
  printf 'cd STOP\r\n..\\PALMIDX > ..\\BEFORE.OUT\r\n..\\CTRLC\r\n..\\PALMIDX > ..\\STOP.OUT\r\n'
  status_lines '..\STOP.ST' && printf 'cd ..\r\n'
  printf 'HOLDMEM 128 > HOLD128.OUT\r\n' && build_in FREE128
  printf 'HOLDMEM 40 > HOLD40.OUT\r\n' && build_in FREE40
} >"$card/RUN.BAT"
run_batch

file_of() { find "$1" -maxdepth 1 -iname "$2" -print -quit; }
text_of() {
  local file
  file=$(file_of "$card" "$1")
  [ -n "$file" ] && cat "$file"
  return 0
}
errorlevel_of() { text_of "$1.ST" | tr -d '\r\n '; }
# The log as palmdex-cli prints it: LF line ends, the start and end times masked.
masked_log() { tr -d '\r' | sed -E 's/^(Starttime|Endtime): [ 0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}$/\1: TIME/'; }

# name  DOS folder (under card)  host working directory  expected errorlevel
check_build() {
  local name=$1 dos=$2 dir=$3 expected=$4
  local cli_status=0
  (cd "$dir" && "$cli" -C "$dir" --drive "C=$host/card" build >"$work/$name.cli" 2>"$work/$name.err") ||
    cli_status=$?
  [ "$cli_status" = "$expected" ] || fail "$name: palmdex-cli ended with $cli_status, not $expected"
  [ "$(errorlevel_of "$name")" = "$expected" ] ||
    fail "$name: errorlevel '$(errorlevel_of "$name")', not $expected"
  if ! diff <(text_of "$name.OUT" | masked_log) <(masked_log <"$work/$name.cli") >"$work/$name.diff"; then
    fail "$name: the log differs from palmdex-cli's:"
    cat "$work/$name.diff" >&2
  fi
  [ "$expected" = 0 ] || return 0
  local file dos_file
  for file in palmdex.xdb palmdex.ydb; do
    dos_file=$(file_of "$dos" "$file")
    if [ -z "$dos_file" ]; then
      fail "$name: no $file"
    elif ! cmp -s "$dos_file" "$dir/$file"; then
      fail "$name: $file differs from palmdex-cli's"
    fi
  done
}

# The files a build leaves in a folder, upper case: none but the pair (and what stood there).
check_left() {
  local name=$1 dos=$2
  shift 2
  local expected left
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  left=$(find "$dos" -maxdepth 1 -type f -printf '%f\n' | tr '[:lower:]' '[:upper:]' | LC_ALL=C sort)
  [ "$left" = "$expected" ] || fail "$name: the folder holds $(echo $left), not $(echo $expected)"
}

mkdir -p "$host/free128"
check_build ROOT "$card" "$host/card" 0
check_build BAD "$card/BAD" "$host/card/BAD" 1
check_build FREE128 "$card/FREE128" "$host/free128" 0
check_left BAD "$card/BAD" PALMDEX.CFG
check_left FREE128 "$card/FREE128" PALMDEX.XDB PALMDEX.YDB
[ "$(errorlevel_of STOP)" = 1 ] || fail "STOP: errorlevel '$(errorlevel_of STOP)', not 1"
text_of STOP.OUT | grep -q "Error" && fail "STOP: the stopped build logged an error"
for file in palmdex.xdb palmdex.ydb; do
  cmp -s "$(file_of "$card/STOP" "$file")" "$host/free128/$file" ||
    fail "STOP: $file is not the one of the build before"
done
check_left STOP "$card/STOP" PALMDEX.XDB PALMDEX.YDB
check_left FREE40 "$card/FREE40"

grep -q "HOLDMEM: 128 KB stay free" <(text_of HOLD128.OUT) || fail "HOLDMEM did not leave 128 KB free"
grep -q "HOLDMEM: 40 KB stay free" <(text_of HOLD40.OUT) || fail "HOLDMEM did not leave 40 KB free"
needed=$(text_of FREE40.OUT | sed -nE 's/^Not enough memory: PALMIDX needs ([0-9]+) KB free\.\r$/\1/p')
[ -n "$needed" ] || fail "FREE40: no memory message but: $(text_of FREE40.OUT)"
[ "$(errorlevel_of FREE40)" = 1 ] || fail "FREE40: errorlevel '$(errorlevel_of FREE40)', not 1"
if [ -n "$needed" ]; then
  for run in "$((needed + 1)) FREEN" "$((needed - 1)) FREELESS"; do
    set -- $run
    { printf 'HOLDMEM %s > HOLD.OUT\r\n' "$1" && build_in "$2"; } >"$card/RUN.BAT"
    run_batch
    grep -q "HOLDMEM: $1 KB stay free" <(text_of HOLD.OUT) || fail "HOLDMEM did not leave $1 KB free"
    mv "$(file_of "$card" HOLD.OUT)" "$card/HOLD$1.OUT"
  done
  mkdir -p "$host/freen"
  check_build FREEN "$card/FREEN" "$host/freen" 0
  check_left FREEN "$card/FREEN" PALMDEX.XDB PALMDEX.YDB
  [ "$(text_of FREELESS.OUT)" = "$(text_of FREE40.OUT)" ] ||
    fail "FREELESS: $(text_of FREELESS.OUT), not the memory message"
  [ "$(errorlevel_of FREELESS)" = 1 ] || fail "FREELESS: errorlevel '$(errorlevel_of FREELESS)', not 1"
  check_left FREELESS "$card/FREELESS"
fi

[ "$(errorlevel_of USAGE)" = 0 ] || fail "PALMIDX /?: errorlevel '$(errorlevel_of USAGE)', not 0"
[ "$(errorlevel_of WRONG)" = 1 ] || fail "PALMIDX /x: errorlevel '$(errorlevel_of WRONG)', not 1"
grep -q "PALMIDX /?" <(text_of USAGE.OUT) || fail "PALMIDX /? printed: $(text_of USAGE.OUT)"
cmp -s <(text_of USAGE.OUT) <(text_of WRONG.OUT) || fail "PALMIDX /x did not print the usage"
[ "$(text_of USAGE.OUT | tr -cd '\n' | wc -c)" = "$(text_of USAGE.OUT | grep -c $'\r$')" ] ||
  fail "the usage has a line without CR LF"

if [ "$failures" -gt 0 ]; then
  echo "palmidx_samples: $failures failures (the folders are in $work)" >&2
  exit 1
fi
echo "palmidx_samples: PASS"
