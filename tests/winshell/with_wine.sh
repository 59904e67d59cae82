#!/usr/bin/env bash
# with_wine.sh PREFIX COMMAND...
# Runs COMMAND with Wine set up for palmdexw's tests: the Wine prefix PREFIX (created on first
# use, with Wine drawing its own window frames so that windows maximise without a window
# manager), and an X display: the caller's DISPLAY, or an Xvfb of our own on a free display.
# Everything started here is ended on the way out (wineserver -k for PREFIX, our Xvfb), and
# every wait is bounded. COMMAND runs with WINEPREFIX, WINEDEBUG and DISPLAY exported.
set -euo pipefail

prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is created.
export WINEDLLOVERRIDES="mscoree=;mshtml="

xvfb_pid=""
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 91 160); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  if [ -z "${DISPLAY:-}" ]; then
    echo "with_wine.sh: could not start Xvfb" >&2
    exit 1
  fi
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  timeout 180 wineboot -i >/dev/null 2>&1 || { echo "with_wine.sh: wineboot failed" >&2; exit 1; }
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w || true
fi

"$@"
