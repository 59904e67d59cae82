#!/usr/bin/env bash
# Builds of palmdex-cli that meet in one folder, and builds that a signal stops.
#
#   together: 15 pairs of builds of two different corpora started together in one folder: no
#             crash, both complete, the second waits for the first (saying so once at most), and
#             the folder then holds one build's whole pair and nothing else.
#   waiting:  while a build is held in its commit (strace delays its first rename), a build with
#             --wait 0 gives up at once with status 1, touching nothing in the folder (traced),
#             and one with --wait 30 waits, says so once, and then builds.
#   signals:  SIGINT during the scan, SIGTERM during the sort and SIGHUP once the commit has
#             begun (each sent by strace at a chosen system call): status 128 + the signal, no
#             temporary, bucket, run or lock file left, and the previous pair, or the new one
#             once the commit had begun.
#
# Usage: builds_in_one_folder.sh together|waiting|signals PALMDEX_CLI PALMDEX_DBWRITER SCRATCH_DIR
set -euo pipefail
mode="$1" cli="$2" dbwriter="$3" scratch="$4"

if [ "$mode" != together ]; then
  if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
    echo "skipped: strace is missing or may not trace here"
    exit 77
  fi
fi
# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
fail() {
  echo "FAILED: $*"
  exit 1
}

# corpus DIR SEED FILES: FILES general databases of 3,000 records of twelve random words each.
corpus() {
  mkdir -p "$1"
  local i
  for ((i = 1; i <= $3; i++)); do
    awk -v seed="$2$i" 'BEGIN {
      srand(seed)
      print "database gdb"; print "field string \"&Subject\""; print "field note \"&Note\""
      for (r = 0; r < 3000; r++) {
        text = ""
        for (w = 0; w < 12; w++) {
          word = ""; n = 3 + int(rand() * 6)
          for (k = 0; k < n; k++) word = word sprintf("%c", 97 + int(rand() * 26))
          text = text word " "
        }
        printf "record \"Subject %d\" \"%s\"\n", r, text
      }
    }' >"$1/description.txt"
    "$dbwriter" "$1/description.txt" "$1/F$i.GDB"
  done
  rm "$1/description.txt"
}

settings() { printf 'c:\\*.gdb\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n' >"$1/palmdex.cfg"; }

# reference NAME: the pair that a build of corpus NAME writes, in ref-NAME/.
reference() {
  mkdir -p "ref-$1" && settings "ref-$1"
  "$cli" -C "ref-$1" --drive "C=corpus-$1" build >/dev/null
}

# same_pair DIR NAME: DIR holds exactly the settings and the pair of corpus NAME.
same_pair() {
  local listing
  listing=$(ls -A "$1" | tr '\n' ' ')
  [ "$listing" = "palmdex.cfg palmdex.xdb palmdex.ydb " ] || { echo "in $1: $listing"; return 1; }
  cmp -s "$1/palmdex.xdb" "ref-$2/palmdex.xdb" && cmp -s "$1/palmdex.ydb" "ref-$2/palmdex.ydb"
}

build_in() {  # build_in DIR CORPUS [OPTION...]
  local dir="$1" name="$2"
  shift 2
  "$cli" -C "$dir" --drive "C=corpus-$name" "$@" build
}

# until_building DIR: returns once a build is under way in DIR (its lock or a temporary stands).
until_building() {
  local i
  for ((i = 0; i < 2000; i++)); do
    if [ -e "$1/palmdex~.ylk" ] || [ -e "$1/palmdex~.xdb" ]; then return 0; fi
    sleep 0.002
  done
  return 1
}

case "$mode" in
together)
  corpus corpus-a 1 10
  corpus corpus-b 2 10
  reference a && reference b
  mkdir work && settings work
  waited=0
  for ((pair = 1; pair <= 15; pair++)); do
    if ((pair % 2)); then first=a second=b; else first=b second=a; fi
    build_in work "$first" >first.out 2>first.err &
    first_pid=$!
    until_building work || true
    build_in work "$second" >second.out 2>second.err &
    second_pid=$!
    first_status=0 second_status=0
    wait "$first_pid" || first_status=$?
    wait "$second_pid" || second_status=$?
    [ "$first_status" = 0 ] || fail "pair $pair: the first build ended with $first_status: $(tail -n 3 first.out first.err)"
    [ "$second_status" = 0 ] || fail "pair $pair: the second build ended with $second_status: $(tail -n 3 second.out second.err)"
    lines=$(grep -c 'waiting for it to end' second.err || true)
    # A second build that waited took the folder after the first: its pair is the one that
    # stays. One that did not wait may have started first on a loaded machine; either way the
    # folder holds one build's whole pair.
    if [ "$lines" -gt 0 ]; then
      same_pair work "$second" || fail "pair $pair: the folder does not hold the pair of corpus $second"
    else
      same_pair work "$second" || same_pair work "$first" ||
        fail "pair $pair: the folder holds neither build's whole pair"
    fi
    [ "$lines" -le 1 ] || fail "pair $pair: the second build said $lines times that it waits"
    waited=$((waited + lines))
    ! grep -q 'waiting' first.err || fail "pair $pair: the first build waited"
  done
  [ "$waited" -gt 0 ] || fail "no second build ever had to wait: the builds never met"
  echo "15 pairs of builds in one folder: each build complete, one after the other ($waited waited)"
  ;;

waiting)
  corpus corpus-a 1 2
  corpus corpus-b 2 2
  reference a && reference b
  mkdir work && settings work
  build_in work a >/dev/null
  # The first build is held for 3 s at the first rename of its commit, the lock in its hands.
  strace -f -o /dev/null -P work/palmdex.ydb -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:delay_enter=3000000:when=1 \
    "$cli" -C work --drive C=corpus-b build >held.out 2>held.err &
  held_pid=$!
  until_building work || fail "the held build never started"
  status=0
  strace -f -o gave-up.trace -e trace=%file,%desc -- "$cli" -C work --drive C=corpus-a --wait 0 build \
    >gave-up.out 2>gave-up.err || status=$?
  [ "$status" = 1 ] || fail "--wait 0 ended with $status: $(cat gave-up.out gave-up.err)"
  [ ! -s gave-up.out ] || fail "--wait 0 logged: $(cat gave-up.out)"
  grep -q 'another build is still running in .*nothing was changed' gave-up.err ||
    fail "--wait 0 said: $(cat gave-up.err)"
  # Nothing in the folder was created, written, removed or renamed; the lock file was only opened.
  if grep -E '^[0-9]+ +(unlink|unlinkat|rename|renameat2?|mkdir|mkdirat|truncate|creat)\(.*"work/' gave-up.trace |
    grep -v ENOENT | grep -q .; then
    fail "--wait 0 changed the folder: $(grep -E '(unlink|rename|mkdir|truncate|creat)' gave-up.trace)"
  fi
  if grep -E 'open(at)?\(.*"work/[^"]*".*O_(WRONLY|RDWR|CREAT|TRUNC)' gave-up.trace | grep -v 'palmdex~\.ylk' | grep -q .; then
    fail "--wait 0 opened a file of the folder for writing: $(grep -E 'open.*work/' gave-up.trace)"
  fi
  status=0
  build_in work a --wait 30 >waited.out 2>waited.err || status=$?
  wait "$held_pid" || fail "the held build failed: $(tail -n 3 held.out held.err)"
  [ "$status" = 0 ] || fail "--wait 30 ended with $status: $(tail -n 3 waited.out waited.err)"
  [ "$(grep -c 'waiting for it to end' waited.err)" = 1 ] || fail "--wait 30 said: $(cat waited.err)"
  same_pair work a || fail "the folder does not hold the pair of the build that waited"
  echo "--wait 0 gave up touching nothing; --wait 30 waited, said so once, and built"
  ;;

signals)
  corpus corpus-a 1 4
  corpus corpus-b 2 4
  reference a && reference b
  # signal, the path and system calls at which strace sends it, the pair that must stay.
  while read -r signal number path calls kept; do
    rm -rf work && mkdir work && settings work
    build_in work a >/dev/null
    # The databases are opened by the absolute path that --drive makes of their folder.
    case "$path" in corpus-*) path="$PWD/$path" ;; esac
    status=0
    strace -f -o /dev/null -P "$path" -e trace="$calls" -e inject="$calls:signal=$signal:when=1" \
      "$cli" -C work --drive C=corpus-b build >signal.out 2>signal.err || status=$?
    [ "$status" = $((128 + number)) ] ||
      fail "$signal at $calls of $path: status $status: $(tail -n 3 signal.out signal.err)"
    same_pair work "$kept" || fail "$signal at $calls of $path: the pair of corpus $kept is not there"
  done <<'TABLE'
SIGINT 2 corpus-b/F3.GDB open,openat a
SIGTERM 15 work/M.ydb unlink,unlinkat a
SIGHUP 1 work/palmdex.ydb rename,renameat,renameat2 b
TABLE
  echo "SIGINT, SIGTERM and SIGHUP: status 128 + the signal, nothing left, one build's pair"
  ;;
esac
