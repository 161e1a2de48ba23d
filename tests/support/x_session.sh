# Sourced by the tests that drive a program in an X server of their own: a scratch folder
# ($work) removed at exit with the programs it started, failures that show the program's
# output, and Xvfb on a free display. The sourcing script sets `label`, named in failures,
# and keeps the pids it starts in app_pid and wm_pid.
work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=

zin_x_cleanup() {
  # SDL takes SIGTERM as a request to close, which a busy program may not see soon.
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -KILL "$app_pid" 2>/dev/null; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap zin_x_cleanup EXIT

fail() {
  echo "FAIL ($label): $*" >&2
  for f in "$work"/app.out "$work"/app.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -c 2000 "$f" | cat -v >&2; echo >&2; }
  done
  exit 1
}

# An X server on a free display (WIDTHxHEIGHT, default 1600x1200): Xvfb picks the number
# and writes it once it is ready.
start_x() {
  Xvfb -displayfd 3 -screen 0 "${1:-1600x1200}x24" -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Waits up to 90 s (a loaded machine, a sanitized build) for the program (app_pid) to end and
# sets `status` to its exit status.
wait_app() {
  for _ in $(seq 1800); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$app_pid" 2>/dev/null && fail "${1:-zintavor} did not end"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
}

title() { xdotool getwindowname "$window"; }

# Waits until the title of the window ($window) contains the text, for at most TICKS
# twentieths of a second (default 1800: generous, for a loaded machine).
wait_title() {
  for _ in $(seq "${2:-1800}"); do
    case "$(title)" in *"$1"*) return 0 ;; esac
    sleep 0.05
  done
  fail "title never showed \"$1\" (last: \"$(title)\")"
}

# The program ended as "x" on the setup screen ends it.
expect_bye() {
  [ "$status" -eq 0 ] || fail "status $status, expected 0"
  [ "$(tail -c 5 "$work/app.out")" = "Bye!" ] || fail "standard output does not end with Bye!"
}
