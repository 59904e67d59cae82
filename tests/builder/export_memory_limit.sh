#!/usr/bin/env bash
# A build under a memory limit and a file-size limit ends the same on several cores as on one:
# the log, the console output and the status are alike, the previous pair stays as it was, and
# nothing else is left in the folder.
#
# The corpus: a small database, then one of 3 MB whose 1,500 records each name one note of 50 KB
# in 1,000 fields (an export of about 75 GB), then another small one. The file-size limit stops
# the record text file at 64 MB, as a full disk would; the address-space limit of 1 GB is far
# less than the export. A worker that held the whole export in memory would take the memory the
# rest of the build needs, and the threaded build would end "Out of memory" where the build in
# one thread ends at the file-size limit.
# Usage: export_memory_limit.sh PALMDEX_CLI PALMDEX_DBWRITER SCRATCH_DIR
set -euo pipefail
cli="$1" dbwriter="$2" scratch="$3"

# The sanitizers reserve terabytes of address space, so an address-space limit cannot hold them.
if grep -qa -e __asan_init -e __tsan_init "$cli"; then
  echo "skipped: an address-space limit cannot hold a program built with a sanitizer"
  exit 77
fi
if ! command -v taskset >/dev/null; then
  echo "skipped: taskset is missing"
  exit 77
fi

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
scratch=$(pwd)
mkdir -p corpus/_dat previous-corpus/_dat

awk 'BEGIN {
  fields = 1000
  file = "large-export.txt"
  print "database gdb" > file
  print "nosmartclip" > file
  print "field string \"&Name\"" > file
  for (i = 0; i < fields; i++) print "field note \"Note\"" > file
  note = "a large note of many words "
  for (i = 0; i < 50000; i++) note = note "n"
  others = ""
  for (i = 1; i < fields; i++) others = others " #0"
  for (r = 0; r < 1500; r++)
    print "record \"record " r "\" " (r == 0 ? "\"" note "\"" : "#0") others > file
  close(file)

  file = "small.txt"
  print "database gdb" > file
  print "field string \"&Subject\"" > file
  print "record \"alpha beta\"" > file
  print "record \"gamma delta\"" > file
  close(file)
}'
"$dbwriter" large-export.txt corpus/_dat/B.gdb >/dev/null
"$dbwriter" small.txt corpus/_dat/A.gdb >/dev/null
cp corpus/_dat/A.gdb corpus/_dat/C.gdb
cp corpus/_dat/A.gdb previous-corpus/_dat/P.gdb
mkdir previous
"$cli" -C previous --drive "C=$scratch/previous-corpus" build >/dev/null 2>&1

build() {  # NAME [command prefix...]: a build over a copy of the previous pair in folder NAME
  local name="$1"
  shift
  mkdir -p "$name"
  cp previous/palmdex.xdb previous/palmdex.ydb "$name/"
  local status=0
  # A write past the file-size limit fails (EFBIG) instead of ending the process.
  (
    ulimit -v $((1 << 20)) -f $((64 << 10))
    trap '' XFSZ
    exec "$@" "$cli" -C "$name" --drive "C=$scratch/corpus" build
  ) >"$name.log" 2>"$name.err" || status=$?
  echo "$status" >"$name.status"
}
build one-core taskset -c 0
# Two cores: the same number of threads whatever the machine; every core: all of them.
build two-cores taskset -c 0,1
build every-core

untimed() { grep -v -e '^Starttime: ' -e '^Endtime: ' "$1"; }
fail=0
for name in two-cores every-core; do
  for part in status err; do
    cmp -s "$name.$part" "one-core.$part" || {
      echo "FAIL $name: the $part differs from the build on one core:"
      diff "one-core.$part" "$name.$part" | head -n 20
      fail=1
    }
  done
  cmp -s <(untimed "$name.log") <(untimed one-core.log) || {
    echo "FAIL $name: the log differs from the build on one core:"
    diff <(untimed one-core.log) <(untimed "$name.log") | head -n 20
    fail=1
  }
done
for name in one-core two-cores every-core; do
  for f in palmdex.xdb palmdex.ydb; do
    cmp -s "$name/$f" "previous/$f" || {
      echo "FAIL $name: $f is not the previous one"
      fail=1
    }
  done
  left=$(find "$name" -mindepth 1 -maxdepth 1 ! -name palmdex.xdb ! -name palmdex.ydb -printf '%f ')
  [ -z "$left" ] || {
    echo "FAIL $name: left behind: $left"
    fail=1
  }
  echo "$name: status $(cat "$name.status"), $(tail -n 1 "$name.log")"
done
if [ "$(cat one-core.status)" != 1 ] || [ "$(tail -n 1 one-core.log)" != "Error: Create file failed" ]; then
  echo "FAIL: the build on one core did not stop at the file-size limit"
  fail=1
fi
[ "$fail" = 0 ] || exit 1
rm -rf "$scratch"
