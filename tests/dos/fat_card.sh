# A memory card for the DOSBox tests: a FAT disk image made with mkfs.fat, filled and read with
# mtools (no root needed), and mounted by DOSBox's imgmount as drive C:, so that 8.3 names, DOS's
# renames and a full disk are those of a real FAT file system. Sourced, not run.
#
# DOSBox 0.74 takes an image of at most 2,880 KB as a floppy (drive A: or B:, no partition
# table) and a larger one as a hard disk, whose first partition it mounts; it reads the geometry
# from the partition table. So the card is a hard disk image of 16 heads and 63 sectors a track
# with one FAT partition from sector 63, as DOS's own tools lay a disk out.
#
#   make_card IMAGE KB         a fresh card of at least KB kilobytes (more than 2,880), empty
#   card_put IMAGE FILE PATH   copies FILE onto the card as PATH ("PALMDEX/PALMIDX.COM"; folders
#                              are made as needed; upper-case 8.3 names, so no long name is kept)
#   card_get IMAGE PATH FILE   copies PATH of the card to FILE
#   card_remove IMAGE PATH     removes a file from the card
#   card_files IMAGE FOLDER    the names of the plain files in FOLDER ("" for the root), upper
#                              case, one a line, sorted
#   card_free IMAGE            the free bytes of the card
#   fill_card IMAGE BYTES      writes FILLER.BIN into the root so that at most BYTES stay free
#                              (a whole number of clusters)
#   run_on_card IMAGE RESULTS LOG COMMAND...
#                              starts DOSBox (headless, at most dosbox_timeout seconds, 120
#                              unless the caller sets it) with the card as C:
#                              and the host folder RESULTS as D:, in C:\PALMDEX; runs the
#                              COMMANDs (from RESULTS/RUN.BAT), then ends. DOSBox's own output goes to
#                              LOG. A dosbox_conf set by the caller replaces the tests' one.
#   status_to FILE             the commands that append the errorlevel of the command before
#                              them to FILE (0, 1, 2 or 7 on the file's last line), for run_on_card
#   dos_status FILE            that errorlevel ("" when there is none)

card_offset=$((63 * 512))
fat_card_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${dosbox_conf:=$fat_card_here/dosbox.conf}"
export MTOOLS_SKIP_CHECK=1

make_card() {
  local image="$1" kb="$2"
  local cylinders=$(((kb * 2 + 1007) / 1008))
  local sectors=$((cylinders * 16 * 63))
  rm -f "$image"
  truncate -s $((sectors * 512)) "$image"
  # The partition table: one primary FAT16 partition (type 04h) from sector 63 to the end, its
  # cylinder/head/sector addresses as the geometry gives them. Clusters as small as FAT16 allows
  # (512 bytes up to 32 MB), so that a full card can be filled to within half a kilobyte.
  python3 - "$image" "$sectors" <<'EOF'
import struct, sys
path, total = sys.argv[1], int(sys.argv[2])
start, size = 63, total - 63
def chs(lba):
    c, h, s = lba // (16 * 63), (lba // 63) % 16, lba % 63 + 1
    c = min(c, 1023)
    return bytes([h, s | ((c >> 2) & 0xC0), c & 0xFF])
entry = bytes([0x80]) + chs(start) + bytes([0x04]) + chs(total - 1) + struct.pack("<II", start, size)
with open(path, "r+b") as f:
    f.seek(446)
    f.write(entry + bytes(48) + b"\x55\xaa")
EOF
  local per_cluster=1
  while [ $((sectors / per_cluster)) -ge 65000 ]; do per_cluster=$((per_cluster * 2)); done
  mkfs.fat -F 16 -s "$per_cluster" --offset 63 -h 63 -n CARD "$image" $(((sectors - 63) / 2)) >/dev/null
}

card_put() {
  local image="$1" file="$2" path="$3" dir="" part
  local IFS=/
  for part in ${path%/*}; do
    [ "$path" = "${path%/*}" ] && break
    dir="$dir/$part"
    mmd -i "$image@@$card_offset" "::$dir" 2>/dev/null || true
  done
  unset IFS
  mcopy -o -i "$image@@$card_offset" "$file" "::/$path"
}

card_get() { mcopy -n -i "$1@@$card_offset" "::/$2" "$3"; }

card_remove() { mdel -i "$1@@$card_offset" "::/$2"; }

card_files() {
  mdir -b -a -i "$1@@$card_offset" "::/$2" 2>/dev/null | while read -r path; do
    case "$path" in */) continue ;; esac
    echo "${path##*/}"
  done | LC_ALL=C sort
}

card_free() {
  mdir -i "$1@@$card_offset" "::/" 2>/dev/null | awk '/bytes free/ { gsub(/[^0-9]/, ""); print }'
}

fill_card() {
  local image="$1" left="$2" free
  free=$(card_free "$image")
  if [ "$free" -gt "$left" ]; then
    local filler
    filler="$(mktemp)"
    truncate -s $((free - left)) "$filler"
    card_put "$image" "$filler" FILLER.BIN
    rm -f "$filler"
  fi
}

run_on_card() {
  local image="$1" results="$2" log="$3"
  shift 3
  # The commands go into a batch file on D:: DOSBox 0.74 stops taking -c commands after the
  # eleventh (the rest are lost, "exit" with them, and DOSBox waits at the prompt).
  printf '%s\r\n' "@echo off" "$@" >"$results/RUN.BAT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "${dosbox_timeout:-120}" dosbox -conf "$dosbox_conf" \
    -c "imgmount c \"$image\" -t hdd -fs fat" -c "mount d \"$results\"" -c "c:" -c "cd \\PALMDEX" \
    -c "call D:\\RUN.BAT" -c "exit" >"$log" 2>&1 || true
}

# Each test appends: DOSBox opens a redirection even when its condition is false.
status_to() {
  printf '%s\n' "if errorlevel 1 echo 1 >> $1" "if not errorlevel 1 echo 0 >> $1" \
    "if errorlevel 2 echo 2 >> $1" "if errorlevel 7 echo 7 >> $1"
}

dos_status() {
  [ -f "$1" ] || return 0
  tr -d '\r ' <"$1" | grep . | tail -n 1
}
