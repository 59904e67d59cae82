#!/bin/sh
# Builds one DOS .COM program with bcc in the tiny model (-i: code, data and stack in one
# 64 KB segment; -0: 8086 instructions only) and checks that it leaves room for its stack.
#
#   build-com.sh OUT.COM STACK_BYTES [--forbid=SYMBOL,...] -I... SOURCES...
#
# The program's data ends at the linker's __end; everything from there to the top of the segment
# is its stack (and the C library's heap), which must hold at least STACK_BYTES.
# --forbid names linker symbols the program must not contain: the build fails when the link map
# shows one (PALMDEX.COM forbids the C library's file positioning, which works in 16 bits).
set -eu
out="$1"
stack="$2"
shift 2
forbidden=""
case "${1:-}" in
  --forbid=*)
    forbidden="$(echo "${1#--forbid=}" | tr ',' ' ')"
    shift
    ;;
esac
map="$out.map"
if ! bcc -ansi -Md -i -0 -O -M -o "$out" "$@" > "$map" 2>&1; then
  grep -v '^ ' "$map" >&2 || true
  exit 1
fi
for symbol in $forbidden; do
  if awk -v s="$symbol" '$2 == s { found = 1 } END { exit !found }' "$map"; then
    echo "build-com.sh: $out links $symbol ($(awk -v s="$symbol" '$2 == s { print $1; exit }' "$map"))," \
      "which it must not" >&2
    rm -f "$out"
    exit 1
  fi
done
# The program's entry is the first byte of a .COM file, offset 100h.
start_hex="$(awk '$2 == "startup" { print $4 }' "$map" | head -n 1)"
if [ "$start_hex" != 00000100 ]; then
  echo "build-com.sh: the entry of $out lies at ${start_hex:-no address}, not at 100h" >&2
  rm -f "$out"
  exit 1
fi
end_hex="$(awk '$2 == "__end" { print $4 }' "$map" | head -n 1)"
if [ -z "$end_hex" ]; then
  echo "build-com.sh: no __end in the link map of $out" >&2
  exit 1
fi
end=$((0x$end_hex))
room=$((65536 - end))
if [ "$room" -lt "$stack" ]; then
  echo "build-com.sh: $out leaves $room bytes for its stack, less than $stack" >&2
  exit 1
fi
echo "$(basename "$out"): $(wc -c < "$out") bytes, data up to $end, $room bytes of stack"
