# Running PALMDEX.COM in DOSBox under the stand-in LXBIOS.COM with a key script, for the DOSBox
# tests (tests/dos/) and the check of the palmtop zip (tests/packaging/). Sourced, not run.
#
#   run_palmdex_in_dosbox DIR LOG KEYS [LXBIOS_OPTIONS [DOS_COMMAND]]
#     DIR, which holds PALMDEX.COM, LXBIOS.COM and the index, is drive C:. KEYS (key names of
#     palmdex-headless --keys) go into KEYS.TXT; then, at the DOS prompt:
#       LXBIOS LXBIOS_OPTIONS /K KEYS.TXT /P SCREEN.PBM > INSTALL.TXT
#       DOS_COMMAND                       (when given, e.g. a program that holds memory)
#       PALMDEX > OUT.TXT                 its errorlevel, 0 or 1, into STATUS.TXT
#       LXBIOS /S > MODE.TXT              the PC's video mode afterwards
#     DOSBox's own output goes to LOG. Runs headless (SDL's dummy video driver), at most 5 minutes.
#   run_palmdex_on_cdrom DIR DATA LOG KEYS [LXBIOS_OPTIONS]
#     The same, but PALMDEX runs in DATA, mounted as drive D: from a CD-ROM: a read-only card, on
#     which nothing can be created, removed or renamed. DIR (drive C:) holds the programs and
#     receives every file of the run (SCREEN.PBM, OUT.TXT, STATUS.TXT, MODE.TXT).
#   dos_file DIR NAME     the file of that name in DIR whatever its case (DOS writes upper case)
#   dos_errorlevel DIR    PALMDEX's errorlevel from STATUS.TXT ("" when there is none)

dosbox_conf="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/dosbox.conf"

dos_file() { find "$1" -maxdepth 1 -iname "$2" -print -quit; }

dos_errorlevel() {
  local file
  file=$(dos_file "$1" STATUS.TXT)
  [ -n "$file" ] && tr -d '\r\n ' <"$file"
  return 0
}

run_palmdex_in_dosbox() {
  local dir=$1 log=$2 keys=$3 lxbios_options=${4:-} dos_command=${5:-}
  local before=()
  [ -n "$dos_command" ] && before=(-c "$dos_command")
  printf '%s\r\n' "$keys" >"$dir/KEYS.TXT"
  # Each errorlevel test appends: DOSBox opens a redirection even when its condition is false.
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf "$dosbox_conf" \
    -c "mount c \"$dir\"" -c "c:" \
    -c "LXBIOS ${lxbios_options:+$lxbios_options }/K KEYS.TXT /P SCREEN.PBM > INSTALL.TXT" \
    "${before[@]}" \
    -c "PALMDEX > OUT.TXT" \
    -c "if errorlevel 1 echo 1 >> STATUS.TXT" \
    -c "if not errorlevel 1 echo 0 >> STATUS.TXT" \
    -c "LXBIOS /S > MODE.TXT" \
    -c "exit" >"$log" 2>&1 || true
}

run_palmdex_on_cdrom() {
  local dir=$1 data=$2 log=$3 keys=$4 lxbios_options=${5:-}
  printf '%s\r\n' "$keys" >"$dir/KEYS.TXT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf "$dosbox_conf" \
    -c "mount c \"$dir\"" -c "mount d \"$data\" -t cdrom" -c "c:" \
    -c "LXBIOS ${lxbios_options:+$lxbios_options }/K KEYS.TXT /P C:\\SCREEN.PBM > INSTALL.TXT" \
    -c "d:" -c "C:\\PALMDEX > C:\\OUT.TXT" -c "c:" \
    -c "if errorlevel 1 echo 1 >> STATUS.TXT" \
    -c "if not errorlevel 1 echo 0 >> STATUS.TXT" \
    -c "LXBIOS /S > MODE.TXT" \
    -c "exit" >"$log" 2>&1 || true
}
