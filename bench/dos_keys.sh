#!/usr/bin/env bash
# The DOS benchmark: PALMDEX.COM under the stand-in LXBIOS.COM in DOSBox at fixed speeds, key by
# key, in emulated time. Each case of the DOS screen table (the run_case lines of
# tests/dos/dosbox_screens.sh) runs at each speed twice: drawn by the stand-in, and with every
# drawing call answered at once (LXBIOS /D), which leaves the viewer's own cost. For every key the
# stand-in notes (LXBIOS /T) the time from its read to the next key read, from the BIOS tick count
# with the timer's counter beneath it, and what the viewer asked for in between: its drawing
# calls, the characters it drew, its DOS reads and seeks. Then the goals are printed as met or
# missed:
#   speed   at 3000 cycles (DOSBox's default) every key within 0.3 s and F6 within 0.5 s;
#           at 700 cycles every letter within 2 s
#   drawing every letter in the Detail view draws fewer characters than its panes hold (search
#           line 18, word list 9 x 18, record info 3 x 20, text pane 17 x 55: 1,175 cells), which
#           a whole redraw draws at least: only what changed
#
#   bench/dos_keys.sh [--cycles "300 700 3000"] [--cases REGEX] [--jobs N] [BUILD_DIR]
#     BUILD_DIR (default build/native) holds palmdex-cli; PALMDEX.COM and LXBIOS.COM are taken
#     from PALMDEX_DOS_DIR, else BUILD_DIR/dos, else build/dos. Figures go to standard output and
#     to BUILD_DIR/bench/dos-keys.txt. DOSBox runs in real time, so a slow speed takes minutes.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cycles_list="300 700 3000"
case_filter="."
jobs=8
build="$root/build/native"
while [ $# -gt 0 ]; do
  case "$1" in
    --cycles) cycles_list="$2"; shift 2 ;;
    --cases) case_filter="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -*) echo "usage: $0 [--cycles LIST] [--cases REGEX] [--jobs N] [BUILD_DIR]" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
cli="$build/cli/palmdex-cli"
dos_dir="${PALMDEX_DOS_DIR:-}"
if [ -z "$dos_dir" ]; then
  for d in "$build/dos" "$root/build/dos"; do
    if [ -f "$d/PALMDEX.COM" ]; then dos_dir="$d"; break; fi
  done
fi
for need in "$cli" "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM"; do
  [ -f "$need" ] || { echo "dos_keys.sh: $need is missing (build first)" >&2; exit 1; }
done
command -v dosbox >/dev/null || { echo "dos_keys.sh: dosbox is not installed" >&2; exit 1; }

source "$root/tests/dos/dosbox_run.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The sample index and the kinds the screen table makes from it.
mkdir -p "$work/sample"
"$cli" -C "$work/sample" --drive "C=$root/examples" build >/dev/null
make_index() {
  local kind="$1" dir="$2"
  mkdir -p "$dir"
  case "$kind" in
    sample) cp "$work/sample/palmdex.xdb" "$work/sample/palmdex.ydb" "$dir/" ;;
    missing) ;;
    empty) : >"$dir/palmdex.xdb"; : >"$dir/palmdex.ydb" ;;
    damaged)
      cp "$work/sample/palmdex.ydb" "$dir/"
      head -c 40 "$work/sample/palmdex.xdb" >"$dir/palmdex.xdb" ;;
    *) return 1 ;;
  esac
}

# The table: name, index, identity, keys.
table="$work/table.txt"
sed -n 's/^run_case \+\([a-z_]\+\) \+\([a-z]\+\) \+\(\$ok\|[0-9,]\+\) \+[01] \+"\(.*\)"$/\1|\2|\3|\4/p' \
  "$root/tests/dos/dosbox_screens.sh" | sed 's/|\$ok|/|4850,0102|/' | grep -E "^($case_filter)" >"$table" || true
[ -s "$table" ] || { echo "dos_keys.sh: no case of the screen table matches" >&2; exit 1; }

# One run: case, cycles, mode (drawn or once) into $work/runs/NAME.CYCLES.MODE/.
run_one() {
  local name="$1" index="$2" identity="$3" keys="$4" cycles="$5" mode="$6"
  local dir="$work/runs/$name.$cycles.$mode"
  mkdir -p "$dir"
  make_index "$index" "$dir" || return 0
  cp "$dos_dir/PALMDEX.COM" "$dos_dir/LXBIOS.COM" "$dir/"
  sed "s/^cycles=.*/cycles=fixed $cycles/" "$root/tests/dos/dosbox.conf" >"$dir/dosbox.conf"
  local options="/I $identity /T TIMES.TXT"
  [ "$mode" = once ] && options="$options /D"
  dosbox_conf="$dir/dosbox.conf" run_palmdex_in_dosbox "$dir" "$dir/dosbox.log" "$keys" "$options"
}

echo "Running the DOS screen table in DOSBox at cycles $cycles_list ($(wc -l <"$table") cases)..." >&2
running=0
while IFS='|' read -r name index identity keys; do
  for cycles in $cycles_list; do
    for mode in drawn once; do
      run_one "$name" "$index" "$identity" "$keys" "$cycles" "$mode" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
      fi
    done
  done
done <"$table"
wait

mkdir -p "$build/bench"
out="$build/bench/dos-keys.txt"
python3 - "$table" "$work/runs" "$cycles_list" >"$out" <<'EOF'
import os, re, sys

table_path, runs, cycles_list = sys.argv[1], sys.argv[2], [int(c) for c in sys.argv[3].split()]
UNIT_MS = 1000.0 / 1193182.0
cases = [line.rstrip("\n").split("|") for line in open(table_path)]


def notes(name, cycles, mode):
    d = os.path.join(runs, "%s.%d.%s" % (name, cycles, mode))
    path = next((os.path.join(d, f) for f in os.listdir(d) if f.upper() == "TIMES.TXT"), None) \
        if os.path.isdir(d) else None
    if path is None:
        return None
    rows = []
    for line in open(path):
        fields = dict(f.split("=") for f in line.split())
        rows.append({k: int(v) for k, v in fields.items()})
    return rows


def is_letter(key):
    return len(key) == 1 or (len(key) > 1 and ord(key[0]) > 127)


speed_failures = []
drawing_failures = []
letters_checked = 0
DETAIL_CELLS = 18 + 9 * 18 + 3 * 20 + 17 * 55
letters = []
print("Emulated time from a key's read to the next key read (ms), drawing calls, characters")
print("drawn, DOS reads and seeks; 'at once' is the same key with drawing answered at once.")
for cycles in cycles_list:
    print()
    print("cycles=fixed %d" % cycles)
    print("  %-22s %-9s %9s %6s %6s %5s %5s %9s" %
          ("case", "key", "ms", "calls", "chars", "reads", "seeks", "at once"))
    for name, index, identity, keys in cases:
        drawn = notes(name, cycles, "drawn")
        once = notes(name, cycles, "once")
        if drawn is None:
            print("  %-22s (no figures: see the DOSBox log)" % name)
            continue
        names = ["(start)"] + keys.split()
        view = 3  # Detail at the start; F6 cycles Detail -> Overview -> Split -> Detail
        for i, row in enumerate(drawn):
            key = names[i] if i < len(names) else "?"
            ms = row["units"] * UNIT_MS
            once_ms = once[i]["units"] * UNIT_MS if once is not None and i < len(once) else None
            print("  %-22s %-9s %9.1f %6d %6d %5d %5d %9s" %
                  (name if i == 0 else "", key, ms, row["calls"], row["chars"], row["reads"],
                   row["seeks"], "%.1f" % once_ms if once_ms is not None else "-"))
            if i == 0:
                continue
            if cycles == 3000:
                limit = 500 if key == "F6" else 300
                if ms > limit:
                    speed_failures.append("%s %s at 3000 cycles: %.0f ms (goal %d ms)" %
                                          (name, key, ms, limit))
            if cycles == 700 and is_letter(key) and ms > 2000:
                speed_failures.append("%s %s at 700 cycles: %.0f ms (goal 2000 ms)" % (name, key, ms))
            if cycles == cycles_list[0] and is_letter(key) and view == 3:
                letters.append((name, key, row["chars"]))
            if key == "F6":
                view = 1 if view == 3 else view + 1

print()
print("Goals")
print("  speed: every key within 0.3 s and F6 within 0.5 s at 3000 cycles, a letter within 2 s "
      "at 700 cycles: %s" % ("met" if not speed_failures else "MISSED"))
for f in speed_failures:
    print("    missed: " + f)
if 3000 not in cycles_list or 700 not in cycles_list:
    print("    (only partly measured: cycles 700 and 3000 are both needed)")
for name, key, chars in letters:
    letters_checked += 1
    if chars >= DETAIL_CELLS:
        drawing_failures.append("%s %s draws %d characters" % (name, key, chars))
most = max(chars for _, _, chars in letters) if letters else 0
print("  drawing: every letter in the Detail view draws fewer characters than its panes hold "
      "(%d cells; %d letters, at most %d characters): %s" %
      (DETAIL_CELLS, letters_checked, most, "met" if not drawing_failures else "MISSED"))
for f in drawing_failures:
    print("    missed: " + f)
EOF
cat "$out"
