#!/usr/bin/env bash
# The checks of palmtop/dos/build-com.sh on programs that must fail them: a program that links
# the C library's file positioning while --forbid names it, and one whose entry is not the first
# byte of the .COM file. Each must fail with its message and leave no .COM behind; the same
# program without --forbid builds.
#
#   build_checks.sh BUILD_COM SCRATCH
set -euo pipefail
build_com="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
failures=0

# expect_failure NAME MESSAGE ARGS...: build-com.sh ARGS fails, says MESSAGE, leaves no NAME.COM.
expect_failure() {
  local name="$1" message="$2"
  shift 2
  if sh "$build_com" "$scratch/$name.COM" 1024 "$@" > "$name.log" 2>&1; then
    echo "FAIL $name: built"
    failures=$((failures + 1))
  elif ! grep -q "$message" "$name.log" || [ -e "$name.COM" ]; then
    echo "FAIL $name: $(cat "$name.log")"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

cat > streams.c <<'C'
#include <stdio.h>
int main(void) {
  FILE *f = fopen("A", "rb");
  if (f != 0) fclose(f);
  return 0;
}
C
expect_failure streams "links _lseek" --forbid=_fseek,_ftell,_lseek streams.c
if sh "$build_com" "$scratch/ALLOWED.COM" 1024 streams.c > allowed.log 2>&1; then
  echo "ok   allowed"
else
  echo "FAIL allowed: $(cat allowed.log)"
  failures=$((failures + 1))
fi

# Without bcc's entry the first code of the link is this function, not an entry called startup.
cat > no_entry.c <<'C'
int main(void) { return 0; }
C
expect_failure no_entry "not at 100h" -x no_entry.c

[ "$failures" -eq 0 ] || exit 1
