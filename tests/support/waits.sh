# Bounded waits for the shell tests that drive a program in an X window (sourced, not run).

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false when the time is up.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.25
  done
}

# Whether a visible window's title matches the regular expression, and its opposite.
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
window_gone() { ! window_shown "$1"; }
