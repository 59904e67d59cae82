#!/usr/bin/env bash
# A build puts the new pair on the disk before it replaces the previous one: under strace, both
# temporary files are fsync'ed before the first rename, the renames happen under the folder lock
# held exclusively (the flock of the folder itself, not the build lock's file), and the folder is fsync'ed after the last rename.
# Usage: durability_order.sh PALMDEX_CLI EXAMPLES_DIR SCRATCH_DIR
set -euo pipefail
cli="$1" examples="$2" scratch="$3"

if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  echo "skipped: strace is missing or may not trace here"
  exit 77
fi

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
"$cli" -C . --drive "C=$examples" build >/dev/null  # a previous pair to replace
# LeakSanitizer cannot run under ptrace; the untraced build above keeps it.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -o trace.txt -e trace=openat,open,close,rename,renameat,renameat2,fsync,fdatasync,flock \
  "$cli" -C . --drive "C=$examples" build >/dev/null

# The build's threads make strace split a call that another thread interrupts into
# "call(... <unfinished ...>" and "<... call resumed>...) = result"; each is joined again first.
awk '
  {
    pid = $1
    line = $0
    sub(/^[0-9]+ +/, "", line)
    if (line ~ / <unfinished \.\.\.>$/) {
      sub(/ <unfinished \.\.\.>$/, "", line)
      partial[pid] = line
      next
    }
    if (line ~ /^<\.\.\. [a-z0-9_]+ resumed>/) {
      sub(/^<\.\.\. [a-z0-9_]+ resumed>/, "", line)
      line = partial[pid] line
      delete partial[pid]
    }
    $0 = line
  }
  /^open(at)?\(/ && / = [0-9]+$/ {
    fd = $NF
    name[fd] = ""
    if ($0 ~ /"[^"]*palmdex~\.xdb"/) name[fd] = "xdb"
    else if ($0 ~ /"[^"]*palmdex~\.ydb"/) name[fd] = "ydb"
    else if ($0 ~ /O_DIRECTORY/) name[fd] = "dir"
    next
  }
  /^close\(/ { fd = $0; sub(/^close\(/, "", fd); sub(/\).*/, "", fd); name[fd] = ""; locked_fd[fd] = 0; next }
  /^flock\(.*LOCK_EX.* = 0$/ { fd = $0; sub(/^flock\(/, "", fd); sub(/,.*/, "", fd); if (name[fd] == "dir") locked_fd[fd] = 1; next }
  /^f(data)?sync\(.* = 0$/ {
    fd = $0; sub(/^f(data)?sync\(/, "", fd); sub(/\).*/, "", fd)
    if (name[fd] == "xdb") xdb_synced = 1
    if (name[fd] == "ydb") ydb_synced = 1
    if (name[fd] == "dir" && renamed_xdb) dir_synced = 1
    next
  }
  /^rename(at2?)?\(.* = 0$/ {
    held = 0
    for (fd in locked_fd) if (locked_fd[fd]) held = 1
    if (!held) { print "a rename without the folder lock: " $0; bad = 1 }
    if (!xdb_synced || !ydb_synced) { print "a rename before both files were on the disk: " $0; bad = 1 }
    if ($0 ~ /palmdex~\.xdb".*"[^"]*palmdex\.xdb"/) renamed_xdb = 1
    renames++
  }
  END {
    if (renames < 3) { print "expected three renames, saw " renames; bad = 1 }
    if (!renamed_xdb) { print "the record text file was never renamed into place"; bad = 1 }
    if (!dir_synced) { print "the folder was not put on the disk after the renames"; bad = 1 }
    exit bad
  }' trace.txt || { echo "--- trace:"; grep -v -e '/usr/' -e '/lib' -e '/etc/' trace.txt | tail -60; exit 1; }
echo "fsync of both files, renames under the lock, fsync of the folder: in that order"
