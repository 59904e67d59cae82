# An X display for the shell tests that drive a program in a window (sourced, not run).

# ensure_x_display: keeps the caller's DISPLAY; without one, starts an Xvfb of our own and
# exports DISPLAY. Xvfb picks a free display itself and writes its number once it accepts
# connections (-displayfd), so that tests starting at the same moment never share one (a display
# picked from the lock files by the test can be taken by another in between). Waits at most 10
# seconds. Its process id is left in x_display_pid (empty when none was started) for
# stop_x_display. Fails when no Xvfb starts.
x_display_pid=""
ensure_x_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local number_file number=""
  number_file=$(mktemp) || return 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  x_display_pid=$!
  for _ in $(seq 1 100); do
    number=$(tr -dc 0-9 <"$number_file")
    [ -n "$number" ] && break
    kill -0 "$x_display_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -n "$number" ]; then
    export DISPLAY=":$number"
    return 0
  fi
  kill "$x_display_pid" 2>/dev/null || true
  x_display_pid=""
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
