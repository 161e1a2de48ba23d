#!/usr/bin/env bash
# Drives zintavor in a real X server of its own (Xvfb, no window manager) with xdotool, as
# a user at the keyboard would, and checks what it writes and how it ends.
# Usage: window_test.sh CASE ZINTAVOR ZINTAVOR_HEADLESS CLOSE_WINDOW DATA_DIR
set -euo pipefail

case_name=$1
zintavor=$2
headless=$3
close_window=$4
data=$5

# Under the address sanitizer: the X, D-Bus and OpenGL libraries keep allocations to the
# end, which its leak check would report; memory errors are still caught.
zin_asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  for f in "$work"/app.out "$work"/app.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -c 2000 "$f" | cat -v >&2; echo >&2; }
  done
  exit 1
}

# An X server on a free display: Xvfb picks the number and writes it once it is ready.
start_x() {
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$work/display")"
  export SDL_VIDEODRIVER=x11
}

# A folder like the one scripts/run prepares; without the driver file if asked.
make_folder() {
  mkdir -p "$work/run"
  cp "$data"/*.MAP "$work/run/"
  [ "${1:-}" = no-driver ] || cp "$data/SUPERVGA.BGI" "$work/run/"
}

start_app() {
  (cd "$work/run" && ASAN_OPTIONS=$zin_asan_options exec "$zintavor" \
    >"$work/app.out" 2>"$work/app.err") &
  app_pid=$!
}

# Waits (bounded) for the process to end; sets status.
wait_app() {
  for _ in $(seq 400); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$app_pid" 2>/dev/null && fail "zintavor did not end"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
}

find_window() {
  window=$(timeout 20 xdotool search --sync --name '^Zintavor' | head -n1) ||
    fail "no window appeared"
  xdotool windowfocus --sync "$window"
}

title() { xdotool getwindowname "$window"; }

# Waits (bounded) until the window's title contains the text.
wait_title() {
  for _ in $(seq 400); do
    case "$(title)" in *"$1"*) return 0 ;; esac
    sleep 0.05
  done
  fail "title never showed \"$1\" (last: \"$(title)\")"
}

expect_bye() {
  [ "$status" -eq 0 ] || fail "status $status, expected 0"
  [ "$(tail -c 5 "$work/app.out")" = "Bye!" ] || fail "standard output does not end with Bye!"
}

png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }

case "$case_name" in
  session)
    # Enter, a zoom box with keys that move it, keys that must not (Alt+6 is 0 and a scan
    # code, never also "6"), Print Screen; the setup screen, mode 3 typed on the Video Setup
    # screen, the zoomed region drawn, Print Screen; Escape, and exit.
    start_x
    make_folder
    start_app
    find_window
    xdotool key Return
    wait_title "drawn in"
    xdotool type "++6"
    xdotool key KP_Add alt+6 2 Print
    wait_title "saved zintavor-0001.png"
    xdotool key Return Print
    wait_title "saved zintavor-0002.png"
    xdotool type "v3"
    xdotool key Return Return
    wait_title "640x480 - drawn in"
    xdotool key Print
    wait_title "saved zintavor-0003.png"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye

    (cd "$work/run" &&
      printf '%s' '\r++6+\x00\x7D2{shot a.png}\r' 'v3\r\r{shot b.png}\ex' >script.txt &&
      "$headless" script.txt >"$work/headless.out") || fail "zintavor-headless failed"
    cmp "$work/run/a.png" "$work/run/zintavor-0001.png" ||
      fail "the 320x200 screenshot differs from what zintavor-headless draws"
    cmp "$work/run/b.png" "$work/run/zintavor-0003.png" ||
      fail "the 640x480 screenshot differs from what zintavor-headless draws"
    [ "$(png_size "$work/run/zintavor-0002.png")" = "640x400" ] ||
      fail "the text screen's screenshot is not 640x400"
    ;;
  screenshot_names)
    # Print Screen skips a number taken by a dangling link or a file and touches neither;
    # a save that fails (a file size limit stands in for a full disk) takes no number and
    # leaves nothing behind.
    start_x
    make_folder
    ln -s "$work/outside.png" "$work/run/zintavor-0001.png"
    echo keep >"$work/run/zintavor-0002.png"
    start_app
    find_window
    xdotool key Print
    wait_title "saved zintavor-0003.png"
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(readlink "$work/run/zintavor-0001.png")" = "$work/outside.png" ] ||
      fail "the link was changed"
    [ ! -e "$work/outside.png" ] || fail "the PNG was written through the link"
    [ "$(cat "$work/run/zintavor-0002.png")" = keep ] || fail "zintavor-0002.png was changed"
    [ "$(png_size "$work/run/zintavor-0003.png")" = "640x400" ] ||
      fail "zintavor-0003.png is not the text screen"

    (cd "$work/run" && trap '' XFSZ && ulimit -f 1 &&
      ASAN_OPTIONS=$zin_asan_options exec "$zintavor" >"$work/app.out" 2>"$work/app.err") &
    app_pid=$!
    find_window
    xdotool key Print
    wait_title "could not save a screenshot: File too large"
    xdotool type "x"
    wait_app
    expect_bye
    [ ! -e "$work/run/zintavor-0004.png" ] || fail "a failed save took a number"
    if ls -A "$work/run" | grep -q '^\.'; then fail "a temporary file was left"; fi
    ;;
  exit)
    start_x
    make_folder
    start_app
    find_window
    xdotool type "x"
    wait_app
    expect_bye
    ;;
  exit_alt1)
    # Alt+1 gives 0 and the scan code 0x78, which is "x": the setup screen takes it as x.
    start_x
    make_folder
    start_app
    find_window
    xdotool key alt+1
    wait_app
    expect_bye
    ;;
  missing_driver)
    start_x
    make_folder no-driver
    start_app
    wait_app
    [ "$status" -eq 255 ] || fail "status $status, expected 255"
    printf '\r\nBGI Error: Graphics not initialized (use '"'"'initgraph'"'"')\r\n\r\n' \
      >"$work/expected"
    cmp "$work/expected" "$work/app.out" || fail "standard output is not the fatal message"
    ;;
  close)
    # Closing the window while a picture waits for the zoom box ends at once with 0.
    start_x
    make_folder
    start_app
    find_window
    xdotool key Return
    wait_title "drawn in"
    "$close_window" "$window"
    wait_app
    [ "$status" -eq 0 ] || fail "status $status, expected 0"
    if grep -q "Bye!" "$work/app.out"; then fail "closing printed Bye!"; fi
    ;;
  no_display)
    # No display named, and one named that does not answer (SDL would draw off screen).
    make_folder
    for display in "-u DISPLAY" "DISPLAY=:64999"; do
      status=0
      # shellcheck disable=SC2086 # the option or assignment is two words or one
      (cd "$work/run" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $display \
        ASAN_OPTIONS="$zin_asan_options" \
        timeout 20 "$zintavor" >"$work/app.out" 2>"$work/app.err") || status=$?
      [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "status $status, expected failure"
      [ "$(wc -l <"$work/app.err")" -eq 1 ] || fail "expected one line on standard error"
      grep -q "zintavor-headless" "$work/app.err" ||
        fail "the message does not name zintavor-headless"
      [ ! -s "$work/app.out" ] || fail "unexpected standard output"
    done
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok: $case_name"
