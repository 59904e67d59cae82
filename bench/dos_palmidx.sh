#!/usr/bin/env bash
# The DOS benchmark of the index builder: PALMIDX.COM in DOSBox at fixed speeds, on a FAT memory
# card (tests/dos/fat_card.sh), over the samples and over about 256 KB and 1 MB of database files
# (the benchmark corpus of palmdex-bench: phone books, general databases, NoteTaker files and
# appointment books of realistic text). Each build runs twice at each speed: with all the DOS
# memory DOSBox has free (about 600 KB), and with 128 KB free (HOLDMEM.COM), the least the
# program works with. The time is emulated: CUTOFF.COM (tests/dos/cutoff.c), installed just
# before PALMIDX, reads the BIOS's timer ticks then and after it (18.2 a second, counted by
# DOSBox's emulated timer), and notes the most DOS memory taken at once meanwhile. Each index is
# compared with palmdex-cli's over the same files. Then the goal is printed as met or missed:
#   256 KB of databases built in at most 60 emulated seconds at 700 cycles
# and the emulated time per KB of databases for the 1 MB corpus.
#
#   bench/dos_palmidx.sh [--cycles "700 3000"] [--jobs N] [BUILD_DIR]
#     BUILD_DIR (default build/native) holds palmdex-cli and tests/dos/CUTOFF.COM, HOLDMEM.COM;
#     PALMIDX.COM is taken from PALMDEX_DOS_DIR, else BUILD_DIR/dos. palmdex-bench (for the
#     corpus) is built in build/bench as scripts/bench.sh builds it. Figures go to standard
#     output and to BUILD_DIR/bench/dos-palmidx.txt. DOSBox runs in real time at a fixed speed,
#     so the 1 MB build at 700 cycles takes as many seconds of wall time as it takes emulated.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cycles_list="700 3000"
jobs=12
build="$root/build/native"
while [ $# -gt 0 ]; do
  case "$1" in
    --cycles) cycles_list="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -*) echo "usage: $0 [--cycles LIST] [--jobs N] [BUILD_DIR]" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
cli="$build/cli/palmdex-cli"
dos_dir="${PALMDEX_DOS_DIR:-$build/dos}"
cutoff="$build/tests/dos/CUTOFF.COM"
holdmem="$build/tests/dos/HOLDMEM.COM"
for need in "$cli" "$dos_dir/PALMIDX.COM" "$cutoff" "$holdmem"; do
  [ -f "$need" ] || { echo "dos_palmidx.sh: $need is missing (build first)" >&2; exit 1; }
done
for tool in dosbox mkfs.fat mcopy; do
  command -v "$tool" >/dev/null || { echo "dos_palmidx.sh: $tool is not installed" >&2; exit 1; }
done

echo "Building palmdex-bench for the corpus (bench preset)..." >&2
cmake --preset bench -S "$root" >/dev/null
cmake --build "$root/build/bench" -j 8 --target palmdex-bench >/dev/null
bench_program="$root/build/bench/bench/palmdex-bench"

source "$root/tests/dos/fat_card.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The sets: each a folder _dat of database files.
mkdir -p "$work/sets/samples/_dat"
cp "$root/examples/_dat/"* "$work/sets/samples/_dat/"
# corpus NAME BYTES: the corpus of the records that make about BYTES of database files (the
# record count is found from a first corpus of 1,000 records).
corpus() {
  local name="$1" bytes="$2" first records
  first=$("$bench_program" generate "$work/probe" 1000 20240501 | sed -n 's/.*bytes=\([0-9]*\).*/\1/p')
  records=$((1000 * bytes / first))
  "$bench_program" generate "$work/sets/$name/_dat" "$records" 20240501 >/dev/null
}
echo "Writing the corpora..." >&2
corpus 256k $((256 * 1024))
corpus 1m $((1024 * 1024))
sets="samples 256k 1m"

# The reference of each set, and its card: the programs in C:\PALMDEX, the databases in C:\_DAT.
for set in $sets; do
  mkdir -p "$work/ref/$set"
  "$cli" -C "$work/ref/$set" --drive "C=$work/sets/$set" build >/dev/null 2>&1
  pair=$(($(wc -c <"$work/ref/$set/palmdex.xdb") + $(wc -c <"$work/ref/$set/palmdex.ydb")))
  make_card "$work/$set.img" $((pair * 3 / 1024 + 4096))
  card_put "$work/$set.img" "$dos_dir/PALMIDX.COM" PALMDEX/PALMIDX.COM
  for file in $(ls "$work/sets/$set/_dat" | LC_ALL=C sort); do
    card_put "$work/$set.img" "$work/sets/$set/_dat/$file" "_DAT/$file"
  done
done

# One build: set, cycles, memory (all or 128) into $work/runs/SET.CYCLES.MEMORY/.
run_one() {
  local set="$1" cycles="$2" memory="$3"
  local dir="$work/runs/$set.$cycles.$memory"
  mkdir -p "$dir"
  cp "$work/$set.img" "$dir/card.img"
  cp "$cutoff" "$holdmem" "$dir/"
  sed "s/^cycles=.*/cycles=fixed $cycles/" "$root/tests/dos/dosbox.conf" >"$dir/dosbox.conf"
  local hold=()
  [ "$memory" = all ] || hold=("D:\\HOLDMEM $memory > D:\\HOLDMEM.TXT")
  mapfile -t status_lines < <(status_to 'D:\STATUS.TXT')
  dosbox_conf="$dir/dosbox.conf" dosbox_timeout=3600 run_on_card "$dir/card.img" "$dir" "$dir/dosbox.log" \
    'D:\CUTOFF 0 > D:\INSTALL.TXT' "${hold[@]}" 'PALMIDX > D:\OUT.TXT' "${status_lines[@]}" \
    'D:\CUTOFF /R > D:\CUTOFF.TXT'
  card_get "$dir/card.img" PALMDEX/PALMDEX.XDB "$dir/palmdex.xdb" 2>/dev/null || true
  card_get "$dir/card.img" PALMDEX/PALMDEX.YDB "$dir/palmdex.ydb" 2>/dev/null || true
  rm -f "$dir/card.img"
}

echo "Building in DOSBox at cycles $cycles_list, with all memory and with 128 KB free..." >&2
running=0
for set in $sets; do
  for cycles in $cycles_list; do
    for memory in all 128; do
      run_one "$set" "$cycles" "$memory" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
      fi
    done
  done
done
wait

mkdir -p "$build/bench"
out="$build/bench/dos-palmidx.txt"
python3 - "$work" "$sets" "$cycles_list" "$(wc -c <"$dos_dir/PALMIDX.COM")" >"$out" <<'EOF'
import filecmp, os, sys

work, sets, cycles_list, program_size = sys.argv[1], sys.argv[2].split(), \
    [int(c) for c in sys.argv[3].split()], int(sys.argv[4])
TICK_S = 65536.0 / 1193182.0


def database_bytes(s):
    d = os.path.join(work, "sets", s, "_dat")
    return sum(os.path.getsize(os.path.join(d, f)) for f in os.listdir(d))


def find(d, name):
    if not os.path.isdir(d):
        return None
    return next((os.path.join(d, f) for f in os.listdir(d) if f.upper() == name), None)


def run(s, cycles, memory):
    d = os.path.join(work, "runs", "%s.%d.%s" % (s, cycles, memory))
    notes = {}
    path = find(d, "CUTOFF.TXT")
    if path:
        for line in open(path, errors="replace"):
            parts = line.split()
            if len(parts) == 2 and parts[1].isdigit():
                notes[parts[0]] = int(parts[1])
    status = ""
    path = find(d, "STATUS.TXT")
    if path:
        lines = [l.strip() for l in open(path) if l.strip()]
        status = lines[-1] if lines else ""
    ref = os.path.join(work, "ref", s)
    same = all(os.path.exists(os.path.join(d, f)) and
               filecmp.cmp(os.path.join(d, f), os.path.join(ref, f), shallow=False)
               for f in ("palmdex.xdb", "palmdex.ydb"))
    return notes, status, same


def largest_bucket(s):
    ydb = os.path.join(work, "ref", s, "palmdex.ydb")
    counts = {}
    with open(ydb, "rb") as f:
        while True:
            entry = f.read(26)
            if len(entry) < 26:
                break
            counts[entry[0]] = counts.get(entry[0], 0) + 1
    if not counts:
        return 0, "-"
    letter = max(counts, key=counts.get)
    return counts[letter] * 26, chr(letter)


print("PALMIDX.COM (%d bytes) in DOSBox, emulated time from the BIOS timer (18.2 ticks a second)"
      % program_size)
print("and the most DOS memory taken at once while it ran (its own segment included).")
print()
print("%-8s %10s %10s %7s %10s %10s %11s %6s %s" %
      ("set", "databases", "new pair", "cycles", "memory", "seconds", "peak memory", "level",
       "index"))
results = {}
for s in sets:
    size = database_bytes(s)
    ref = os.path.join(work, "ref", s)
    pair = sum(os.path.getsize(os.path.join(ref, f)) for f in ("palmdex.xdb", "palmdex.ydb"))
    for cycles in cycles_list:
        for memory in ("all", "128"):
            notes, status, same = run(s, cycles, memory)
            seconds = notes["ticks"] * TICK_S if "ticks" in notes else None
            results[(s, cycles, memory)] = (seconds, status, same)
            print("%-8s %10d %10d %7d %10s %10s %11s %6s %s" %
                  (s, size, pair, cycles, "all" if memory == "all" else "128 KB free",
                   "%.1f" % seconds if seconds is not None else "-",
                   "%d" % notes["memory"] if "memory" in notes else "-", status or "-",
                   "= palmdex-cli's" if same else "DIFFERS from palmdex-cli's"))
print()
print("Card space: a build needs the new pair beside the old one, and while it sorts the largest")
print("bucket (the entries of one first letter) beside the two:")
for s in sets:
    ref = os.path.join(work, "ref", s)
    pair = sum(os.path.getsize(os.path.join(ref, f)) for f in ("palmdex.xdb", "palmdex.ydb"))
    bucket, letter = largest_bucket(s)
    print("  %-8s new pair %9d bytes, largest bucket %8d bytes (%s): about %d KB free" %
          (s, pair, bucket, letter, (pair + bucket + 1023) // 1024))
print()
print("Goal")
if 700 in cycles_list:
    size = database_bytes("256k")
    for memory in ("all", "128"):
        seconds, status, same = results[("256k", 700, memory)]
        ok = seconds is not None and seconds <= 60 and status == "0" and same
        print("  256 KB of databases (%d bytes) built in at most 60 emulated seconds at 700 cycles, "
              "%s: %s (%s s)" % (size, "all memory" if memory == "all" else "128 KB free",
                                 "met" if ok else "MISSED",
                                 "%.1f" % seconds if seconds is not None else "no figure"))
else:
    print("  (not measured: cycles 700 is needed)")
size_kb = database_bytes("1m") / 1024.0
for cycles in cycles_list:
    for memory in ("all", "128"):
        seconds, _, _ = results[("1m", cycles, memory)]
        if seconds is not None:
            print("  1 MB corpus (%.0f KB) at %d cycles, %s: %.3f emulated seconds per KB" %
                  (size_kb, cycles, "all memory" if memory == "all" else "128 KB free",
                   seconds / size_kb))
EOF
cat "$out"
