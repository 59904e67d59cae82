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
