# An X display for the shell tests that drive a program in a window (sourced, not run).

# ensure_x_display: keeps the caller's DISPLAY; without one, starts an Xvfb of our own on a free
# display (waiting at most 5 seconds for it) and exports DISPLAY. Its process id is left in
# x_display_pid (empty when none was started) for stop_x_display. Fails when no Xvfb starts.
x_display_pid=""
ensure_x_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n
  for n in $(seq 91 160); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    x_display_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$x_display_pid" 2>/dev/null || true
    x_display_pid=""
  done
  return 1
}

# stop_x_display: ends the Xvfb that ensure_x_display started, if it started one.
stop_x_display() {
  if [ -n "$x_display_pid" ]; then
    kill "$x_display_pid" 2>/dev/null || true
    wait "$x_display_pid" 2>/dev/null || true
    x_display_pid=""
  fi
}
