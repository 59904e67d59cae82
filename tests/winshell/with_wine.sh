#!/usr/bin/env bash
# with_wine.sh PREFIX COMMAND...
# Runs COMMAND with Wine set up for palmdexw's tests: the Wine prefix PREFIX (created on first
# use, with Wine drawing its own window frames so that windows maximise without a window
# manager), and an X display: the caller's DISPLAY, or an Xvfb of our own on a free display.
# Everything started here is ended on the way out (wineserver -k for PREFIX, our Xvfb), and
# every wait is bounded. COMMAND runs with WINEPREFIX, WINEDEBUG and DISPLAY exported.
set -euo pipefail

# Wine takes only an absolute prefix; a relative one is made absolute here.
prefix=$(realpath -m -- "$1")
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is created.
export WINEDLLOVERRIDES="mscoree=;mshtml="

source "$(dirname "$0")/../support/x_display.sh"
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  stop_x_display
}
trap cleanup EXIT

ensure_x_display || { echo "with_wine.sh: could not start Xvfb" >&2; exit 1; }

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  timeout 180 wineboot -i >/dev/null 2>&1 || { echo "with_wine.sh: wineboot failed" >&2; exit 1; }
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w || true
fi

"$@"
