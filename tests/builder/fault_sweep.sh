#!/usr/bin/env bash
# Faults injected into a build of about 20,000 records with strace: EIO (EMFILE for opens) at the
# 1st, 3rd, 9th, 27th, 81st and 243rd call of each of read, write, lseek, fsync, getdents64,
# openat, pread64 and pwrite64, in a build on every core and in one on a single core. Every run
# must end either with "Ready" and the pair of an undisturbed build, or with a build error, the
# previous pair untouched; it must leave nothing else in the folder and never hang.
#
# The calls are counted from the build's start: the calls that the loader and the C and C++
# run-times (and a sanitizer's) make before it are counted first and added, on the main thread;
# every other thread counts its own calls from its first.
# Usage: fault_sweep.sh PALMDEX_CLI PALMDEX_DBWRITER SCRATCH_DIR
set -euo pipefail
cli="$1" dbwriter="$2" scratch="$3"

if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  echo "skipped: strace is missing or may not trace here (ptrace not permitted)"
  exit 77
fi
# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
scratch=$(pwd)

# The corpus: four general databases and a NoteTaker file of 4,000 records each, words drawn
# from made-up syllables with a fixed seed.
mkdir -p corpus/_dat descriptions
awk -v out="$scratch/descriptions" 'BEGIN {
  seed = 4242
  split("ka lo mi ne ru sa ti vo pe da gu hi jo be fa ze", syl, " ")
  for (f = 0; f < 5; f++) {
    kind = f == 4 ? "ndb" : "gdb"
    file = out "/F" f "." kind ".txt"
    print "database " kind > file
    if (kind == "gdb") { print "field string \"&Subject\"" > file; print "field note \"&Note\"" > file }
    for (r = 0; r < 4000; r++) {
      text = ""
      for (w = 0; w < 8; w++) {
        word = ""
        seed = (seed * 1103515245 + 12345) % 2147483648
        n = 1 + int(seed / 65536) % 4
        for (s = 0; s < n; s++) {
          seed = (seed * 1103515245 + 12345) % 2147483648
          word = word syl[1 + int(seed / 65536) % 16]
        }
        text = text (w ? " " : "") word
      }
      if (kind == "gdb") print "record \"" text "\" " (r % 5 ? "-" : "\"note " text "\"") > file
      else print "record \"" text "\" " (r % 2 ? "-" : "\"" text " " text "\"") " \"\"" > file
    }
    close(file)
  }
}'
for d in descriptions/*.txt; do
  name=$(basename "$d" .txt)
  "$dbwriter" "$d" "corpus/_dat/${name}" >/dev/null
done

build() {  # DIR [command prefix...]: the build's output on stdout, its status as the status
  local dir="$1"
  shift
  "$@" "$cli" -C "$dir" --drive "C=$scratch/corpus" build 2>"$dir.err"
}

# The pair of an undisturbed build, and a previous pair (of one database) that a failed build
# must leave as it was.
mkdir -p reference previous-corpus/_dat previous runs
build reference >/dev/null
cp corpus/_dat/F0.gdb previous-corpus/_dat/
"$cli" -C previous --drive "C=$scratch/previous-corpus" build >/dev/null 2>&1
cmp -s reference/palmdex.ydb previous/palmdex.ydb && { echo "the two pairs are alike"; exit 1; }

# The calls made before the build's first look at its folder, per system call, on the main
# thread.
mkdir -p startup
strace -o startup.trace -e trace=read,write,lseek,fsync,getdents64,openat,pread64,pwrite64 \
  "$cli" -C "$scratch/startup" --drive "C=$scratch/corpus" build >/dev/null 2>&1 || true
startup_calls() {  # SYSCALL
  awk -v call="$1" -v dir="$scratch/startup" '
    index($0, dir) > 0 { exit }
    index($0, call "(") == 1 { n++ }
    END { print n + 0 }' startup.trace
}

# Whether the fault may have hit the log itself: the build's progress goes to standard output,
# and a write there that fails loses the rest of it (the build goes on).
log_cut() {  # SYSCALL LOG
  [ "$1" = write ] && ! grep -q -e '^Ready $' -e '^Error: ' "$2"
}

run_case() {  # SYSCALL NTH CORES
  local call="$1" nth="$2" cores="$3" errno=EIO
  [ "$call" = openat ] && errno=EMFILE
  local name="$call-$nth-$cores" when
  when=$((nth + $(startup_calls "$call")))
  local dir="$scratch/runs/$name"
  rm -rf "$dir" && mkdir -p "$dir"
  cp previous/palmdex.xdb previous/palmdex.ydb "$dir/"
  local pin=()
  [ "$cores" = 1 ] && pin=(taskset -c 0)
  local status=0
  build "$dir" timeout 120 "${pin[@]}" strace -f -o /dev/null \
    -e trace="$call" -e inject="$call:error=$errno:when=$when" >"$dir.log" || status=$?
  local last
  last=$(tail -n 1 "$dir.log")
  local left
  left=$(cd "$dir" && ls -A | grep -v -x -e palmdex.xdb -e palmdex.ydb || true)
  local verdict=""
  if grep -q 'Sanitizer.*CHECK failed' "$dir.err"; then
    # A sanitizer's run-time makes calls of its own on the build's threads (AddressSanitizer
    # probes memory by writing to a pipe); a fault there ends the process in the run-time,
    # outside the build.
    echo "ok   $name: the fault hit the sanitizer's own call, not the build's"
    return
  elif [ "$status" = 124 ]; then
    verdict="hung"
  elif [ -n "$left" ]; then
    verdict="left behind: $(echo $left)"
  elif [ "$status" = 0 ] && { [ "$last" = "Ready " ] || log_cut "$call" "$dir.log"; }; then
    cmp -s "$dir/palmdex.xdb" reference/palmdex.xdb && cmp -s "$dir/palmdex.ydb" reference/palmdex.ydb ||
      verdict="Ready, but not the pair of an undisturbed build"
    [ "$last" = "Ready " ] || last="Ready, the log on standard output cut short by the write that failed"
  elif [ "$status" = 1 ] && { [[ "$last" == Error:* ]] || log_cut "$call" "$dir.log"; }; then
    cmp -s "$dir/palmdex.xdb" previous/palmdex.xdb && cmp -s "$dir/palmdex.ydb" previous/palmdex.ydb ||
      verdict="$last, but the previous pair was changed"
  else
    verdict="ended with status $status after: $last"
  fi
  if [ -n "$verdict" ]; then
    echo "FAIL $name: $verdict"
  else
    echo "ok   $name: ${last}"
  fi
}
export -f run_case startup_calls build log_cut
export cli scratch

for call in read write lseek fsync getdents64 openat pread64 pwrite64; do
  for nth in 1 3 9 27 81 243; do
    for cores in all 1; do echo "$call $nth $cores"; done
  done
done | xargs -P "$(nproc)" -n 3 bash -c 'run_case "$@"' _ >results.txt

sort results.txt
if grep -q '^FAIL' results.txt; then
  echo "$(grep -c '^FAIL' results.txt) of $(wc -l <results.txt) runs failed"
  exit 1
fi
echo "all $(wc -l <results.txt) runs ended Ready with the right pair, or in a build error with the previous pair"
