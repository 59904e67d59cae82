# Shared helpers of the project scripts (sourced, not run).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# Wine maps Unix file names through the locale: without a UTF-8 one it cannot open non-ASCII
# names (bare containers and fresh chroots set none). C.UTF-8 always exists on Debian.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac

step() { printf '\n==> %s\n' "$*"; }

# configure_and_build PRESET [extra cmake args...]
configure_and_build() {
  local preset="$1"; shift
  cmake --preset "$preset" -S "$root" "$@" >/dev/null
  cmake --build "$root/build/$preset" -j "$jobs"
}

# Starts a private Xvfb when no display is set; stops it when the calling script ends.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start" >&2
  return 1
}

# A Wine prefix of the project's own, made once.
ensure_wine_prefix() {
  export WINEPREFIX="$root/build/wine-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
}
