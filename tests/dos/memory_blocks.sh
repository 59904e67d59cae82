#!/usr/bin/env bash
# memory_blocks.sh BLOCKTST.COM SCRATCH_DIR
# Runs BLOCKTST.COM (blocktest.c: PALMIDX.COM's assembly memory blocks against plain C) in
# DOSBox, headless; passes when it prints its PASS line and ends with errorlevel 0.
set -euo pipefail
program=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v dosbox >/dev/null || { echo "SKIPPED: dosbox is not installed"; exit 0; }
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$program" "$scratch/BLOCKTST.COM"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$here/dosbox.conf" \
  -c "mount c \"$scratch\"" -c "c:" -c "BLOCKTST > OUT.TXT" \
  -c "if errorlevel 1 echo 1 >> STATUS.TXT" -c "if not errorlevel 1 echo 0 >> STATUS.TXT" \
  -c "exit" >"$scratch/dosbox.log" 2>&1 || true
out=$(find "$scratch" -maxdepth 1 -iname OUT.TXT -print -quit)
status=$(find "$scratch" -maxdepth 1 -iname STATUS.TXT -print -quit)
[ -n "$out" ] && cat "$out"
[ -n "$status" ] && [ "$(tr -d '\r\n ' <"$status")" = 0 ] && grep -q "BLOCKTST: PASS" "$out" || {
  echo "memory_blocks: FAIL (see $scratch)" >&2
  exit 1
}
