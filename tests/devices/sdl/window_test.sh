#!/usr/bin/env bash
# Drives zintavor in a real X server of its own (Xvfb, with no window manager or with
# openbox) with xdotool, as a user at the keyboard would, and checks what it writes, how it
# ends, and what the X server shows.
# Usage: window_test.sh CASE ZINTAVOR ZINTAVOR_HEADLESS CLOSE_WINDOW X_PIXELS DATA_DIR BUILD
# BUILD is "plain" or "sanitized": figures of time are checked loosely in the latter.
set -euo pipefail

case_name=$1
zintavor=$2
headless=$3
close_window=$4
x_pixels=$5
data=$6
build=${7:-plain}

# Under the address sanitizer: the X, D-Bus and OpenGL libraries keep allocations to the
# end, which its leak check would report; memory errors are still caught.
zin_asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# x_pixels, like any Xlib client, keeps allocations to the end.
xpix() { ASAN_OPTIONS=$zin_asan_options "$x_pixels" "$@"; }

label=$case_name
. "$(dirname "$0")/../../support/x_session.sh"
export SDL_VIDEODRIVER=x11
# Each run's session journal, kept out of the user's own.
export XDG_STATE_HOME=$work/state
journals=$XDG_STATE_HOME/zintavor/sessions

# A small window manager, as many desktops have; up once it names itself on the root.
start_wm() {
  # Its own settings and theme, not the test environment's data folders.
  HOME=$work XDG_DATA_DIRS=/usr/local/share:/usr/share openbox --sm-disable >"$work/wm.out" 2>&1 &
  wm_pid=$!
  for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      sleep 0.5  # its other properties follow; a desktop's manager is long up
      return 0
    fi
    sleep 0.05
  done
  fail "openbox did not start: $(cat "$work/wm.out")"
}

# A folder like the one scripts/run prepares; without the driver file if asked, or with a
# run-only mode 40 of 4096x3072 for a picture that takes long ("long", draw_long_picture).
make_folder() {
  mkdir -p "$work/run"
  cp "$data"/*.MAP "$work/run/"
  case "${1:-}" in
    no-driver) ;;
    long) { cat "$data/SUPERVGA.BGI" && echo "40 4096 3072"; } >"$work/run/SUPERVGA.BGI" ;;
    *) cp "$data/SUPERVGA.BGI" "$work/run/" ;;
  esac
}

# zintavor with the given options.
start_app() {
  (cd "$work/run" && ASAN_OPTIONS=$zin_asan_options exec "$zintavor" "$@" \
    >"$work/app.out" 2>"$work/app.err") &
  app_pid=$!
}

# zintavor-headless on a script (the text given) in the run folder.
headless_run() {
  (cd "$work/run" && printf '%s' "$1" >script.txt &&
    ASAN_OPTIONS=$zin_asan_options "$headless" script.txt >"$work/headless.out" 2>&1) ||
    [ $? -eq 3 ] || fail "zintavor-headless failed: $(cat "$work/headless.out")"
}

# zintavor-headless replaying the recording FILE of the run folder in a folder of its own,
# $work/replay, where it writes the recording's saves.
replay_recording() {
  mkdir -p "$work/replay"
  cp "$work/run"/*.MAP "$work/run/SUPERVGA.BGI" "$work/run/$1" "$work/replay/"
  (cd "$work/replay" && ASAN_OPTIONS=$zin_asan_options "$headless" "$1" \
    >"$work/headless.out" 2>&1) || [ $? -eq 3 ] || fail "the replay of $1 failed"
}

# The window's pixels, read from the root window, come to be the PNG scaled to 4:3 (x_pixels
# waits for them).
expect_pixels() {
  xpix compare "$window" "$1" >"$work/compare.out" 2>&1 ||
    fail "the window does not show the screen $2: $(cat "$work/compare.out")"
  echo "pixels ok $2: $(tail -n1 "$work/compare.out")"
}

# Waits until the window has the size WxH.
wait_size() {
  for _ in $(seq 600); do
    [ "$(window_size)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "$2: the window is $(window_size), not $1; $(xprop -id "$window" _NET_WM_STATE)"
}

window_size() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

# CPU time the process used over a few seconds, in hundredths of a percent of one core.
cpu_share() {
  local t0 t1 ticks
  ticks=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
  sleep 3
  t1=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
  echo $(((t1 - t0) * 10000 / (3 * ticks)))
}

png_text() { grep -a -c "$2" "$1" || true; }

mark='{# Zintavor session journal}'
# A journal's keys: what follows the mark that begins it.
journal_keys() {
  [ "$(head -n1 "$1")" = "$mark" ] || echo "(no mark) "
  tail -n +2 "$1"
}

# The journals this run's windows made, oldest name first (the tests' own are dated 2000).
own_journals() { ls "$journals" | grep -v '^2000-' || true; }


# The window of this run's process: an earlier run's window may not be gone from the server
# yet when that process has ended.
find_window() {
  window=$(timeout 20 xdotool search --sync --all --pid "$app_pid" --name '^Zintavor' |
    head -n1) ||
    fail "no window appeared"
  xdotool windowfocus --sync "$window"
}

# On the setup screen: seahorse valley, boxed in mode 5 as the README's recipe boxes it, drawn
# in mode 40 at 30000 iterations, where nearly every pixel escapes late. With one thread
# (ZINTAVOR_THREADS=1) that takes seconds on any machine; the tests end it with a key once
# they have seen what they check. The last Enter is left to the caller.
prepare_long_picture() {
  xdotool type "v5"
  xdotool key Return
  xdotool type "rc"
  xdotool key Return
  # The box's keys once the view is drawn, so that none of them stops it.
  wait_title "1024x768 - drawn in"
  xdotool type --delay 2 "$(printf '+%.0s' $(seq 20))$(printf '6%.0s' $(seq 126))$(printf '2%.0s' $(seq 41))"
  xdotool key Return
  xdotool type "v40"
  xdotool key Return
  xdotool type "ci30000"
  xdotool key Return
}
long_title=4096x3072
# Its keys as a journal holds them (without line ends).
long_keys="v5\\rrc\\r$(printf '+%.0s' $(seq 20))$(printf '6%.0s' $(seq 126))$(printf '2%.0s' $(seq 41))\\rv40\\rci30000\\r\\r"
draw_long_picture() {
  prepare_long_picture
  xdotool key Return
}

# Waits until the title no longer contains the text (a notice has ended).
wait_title_lacks() {
  for _ in $(seq 1800); do
    case "$(title)" in *"$1"*) sleep 0.05 ;; *) return 0 ;; esac
  done
  fail "title kept \"$1\" (\"$(title)\")"
}

# Waits for x_pixels, started in the background with its output in the file, to be watching.
wait_watching() {
  for _ in $(seq 1200); do
    grep -q '^watching$' "$1" && return 0
    sleep 0.05
  done
  fail "x_pixels did not start watching"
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
    [ "$(png_size "$work/run/zintavor-0002.png")" = "640x480" ] ||
      fail "the text screen's screenshot is not 640x480, the 4:3 the window shows"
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
    [ "$(png_size "$work/run/zintavor-0003.png")" = "640x480" ] ||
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
  desktop)
    # Started as the desktop entry starts it, from the home folder: saves go in Zintavor in
    # the pictures folder that user-dirs.dirs names (a hostile line there is data, never run),
    # made at the first save, and the notice names it. "Open with Zintavor" (the entry's own
    # Exec line, %f the saved picture) opens that picture, and saves beside it.
    start_x
    make_folder
    export HOME=$work/home XDG_CONFIG_HOME=$work/config
    mkdir -p "$HOME" "$XDG_CONFIG_HOME"
    printf '%s\n' '# xdg-user-dirs' 'XDG_PICTURES_DIR="$HOME/Bilder"' \
      'XDG_PICTURES_DIR="$HOME/$(touch '"$work"'/ran)"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
    pictures=$HOME/Bilder/Zintavor
    read -r -a entry < <(sed -n 's/^Exec=//p' "$data/../dist/zintavor.desktop")
    [ "${entry[0]}" = zintavor ] && [ "${entry[-1]}" = %f ] || fail "Exec=${entry[*]}"
    options=("${entry[@]:1:${#entry[@]}-2}")
    start_app "${options[@]}"
    find_window
    xdotool key Return
    wait_title "320x200 - drawn in"
    xdotool key F12
    wait_title "saved zintavor-0001.png in $pictures"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    [ -s "$pictures/zintavor-0001.png" ] || fail "the picture is not in $pictures"
    [ ! -e "$work/run/zintavor-0001.png" ] || fail "the picture went to the current folder"
    [ ! -e "$work/ran" ] || fail "user-dirs.dirs was run"

    start_app "${options[@]}" "$pictures/zintavor-0001.png"
    find_window
    wait_title "320x200 - drawn in"
    xdotool key Print
    wait_title "saved zintavor-0002.png in $pictures"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    cmp "$pictures/zintavor-0001.png" "$pictures/zintavor-0002.png" ||
      fail "the opened picture's screenshot differs from the picture"
    ;;
  palette_notice)
    # A palette name that finds no file (the wrong case) draws in greys: the title and the
    # window's notice say so, naming the folders searched, at each opening, not only once on
    # standard error.
    start_x
    make_folder
    start_app
    find_window
    xdotool type "pgamma1.map"
    xdotool key Return Return
    wait_title "320x200 - drawn in"
    wait_title "palette gamma1.map not found in $work/run, "
    wait_title "; drawing in greys"
    wait_title_lacks "not found"
    xdotool key Return Return
    wait_title "palette gamma1.map not found in $work/run, "
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(grep -c 'palette gamma1.map not found' "$work/app.err")" -eq 1 ] ||
      fail "standard error did not say it once: $(cat "$work/app.err")"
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
    # A driver file that is missing, or lacks the mode typed: the window stays, titled
    # "ended: ...", showing the final screen with the graphics library's message and why,
    # until a key; then the program ends with 255 and the terminal gets that screen.
    start_x
    for missing in file mode; do
      rm -rf "$work/run"
      if [ "$missing" = file ]; then make_folder no-driver; else make_folder; fi
      start_app
      find_window
      [ "$missing" = mode ] && { xdotool type "v31"; xdotool key Return Return; }
      wait_title "ended: BGI Error: Graphics not initialized (use 'initgraph')"
      sleep 1
      kill -0 "$app_pid" 2>/dev/null || fail "$missing: the window did not stay"
      xdotool key space
      wait_app
      [ "$status" -eq 255 ] || fail "$missing: status $status, expected 255"
      grep -q "^BGI Error: Graphics not initialized (use 'initgraph')$" "$work/app.out" ||
        fail "$missing: standard output lacks the fatal message"
      case $missing in
        file) grep -q "driver file SUPERVGA.BGI not found" "$work/app.err" ;;
        mode) grep -q "video mode 31 is not in driver file" "$work/app.err" ;;
      esac || fail "$missing: standard error does not say why"
      echo "$missing: $(tail -n 1 "$work/app.err")"
    done
    ;;
  help)
    # F1 shows the keys over the window and any key closes them; neither reaches the
    # program (the recording holds only the other keys). The title offers "F1: keys" until
    # then, and after a save goes back to the picture's "drawn in" line.
    start_x
    make_folder
    start_app --record session.txt
    find_window
    wait_title "Zintavor - F1: keys"
    # With Caps Lock on, "v" types "V", which the setup screen ignores as it always did: a
    # notice says why (the key still reaches the program, and the recording).
    xdotool key Caps_Lock v Caps_Lock
    wait_title "Zintavor - Caps Lock is on: commands are lower case"
    xdotool key Return
    wait_title "drawn in"
    wait_title_lacks "Caps Lock"
    case "$(title)" in *" - F1: keys") ;; *) fail "no F1 hint: $(title)" ;; esac
    headless_run '\r{shot first.png}'
    expect_pixels "$work/run/first.png" "before F1"
    xdotool key F1
    xpix differs "$window" "$work/run/first.png" >/dev/null 2>&1 || fail "F1 showed nothing"
    wait_title_lacks "F1: keys"
    # "x" in the zoom box would zoom at once: here it only closes the overlay.
    xdotool type "x"
    expect_pixels "$work/run/first.png" "after a key closed the overlay"
    xdotool key Print
    wait_title "saved zintavor-0001.png in $work/run"
    wait_title_lacks saved
    case "$(title)" in
      *"320x200 - drawn in"*) ;;
      *) fail "the title did not go back to the picture's line: $(title)" ;;
    esac
    xdotool key F1 Escape
    expect_pixels "$work/run/first.png" "after Escape closed the overlay"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(tr -d '\n' <"$work/run/session.txt")" = "$(printf '%s' 'V\r{shot zintavor-0001.png}\ex')" ] ||
      fail "the overlay's keys reached the program: $(cat -v "$work/run/session.txt")"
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
  lost_display | lost_display_openbox)
    # The display lost under the window: the X server killed, the window destroyed by
    # another program (XDestroyWindow) or its client killed (XKillClient), while the zoom
    # box waits (just after Print Screen and a key) and while a picture is drawn. The program
    # ends at once with 7 and one line on standard error; the journal and the recording hold
    # every key read, and a save is whole or not made.
    stop_x() {
      for pid in $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
      done
      wm_pid='' xvfb_pid=''
    }
    # A session's keys, without line ends, the journal's mark or {pending N}.
    keys_in() { grep -vxF "$mark" "$1" | tr -d '\n' | sed 's/{pending [0-9]*}//g'; }
    for how in server destroyed killed; do
      for when in waiting drawing; do
        # shellcheck disable=SC2034 # named by fail (x_session.sh)
        label="$case_name, $how, $when"
        rm -rf "$work/run" "$journals" "$work/display"
        start_x
        [ "$case_name" = lost_display_openbox ] && start_wm
        make_folder long
        ZINTAVOR_THREADS=1 start_app --record session.txt
        find_window
        if [ "$when" = drawing ]; then
          draw_long_picture
          wait_title "$long_title - drawing"
          keys=$long_keys
        else
          xdotool key Return
          wait_title "drawn in"
          xdotool type "++"
          keys='\r++'
        fi
        for _ in $(seq 400); do
          [ "$(keys_in "$journals"/*)" = "$keys" ] && break
          sleep 0.05
        done
        [ "$(keys_in "$journals"/*)" = "$keys" ] || fail "the keys never reached the journal"
        [ "$when" = waiting ] && { xdotool key Print; xdotool type "-"; }
        case $how in
          server) kill -KILL "$xvfb_pid" ;;
          destroyed) xdotool windowclose "$window" ;;
          killed) xdotool windowkill "$window" ;;
        esac
        wait_app
        [ "$status" -eq 7 ] || fail "status $status, expected 7"
        case $how in
          destroyed) why="another program destroyed the window" ;;
          *) why="the connection to the X server broke" ;;
        esac
        [ "$(cat "$work/app.err")" = "zintavor: the display was lost: $why" ] ||
          fail "standard error does not say that the display was lost, in one line"
        journal=$(keys_in "$journals"/*)
        [ "$(keys_in "$work/run/session.txt")" = "$journal" ] ||
          fail "the recording differs from the journal: $(cat -v "$work/run/session.txt")"
        # The keys sent with the display's loss may or may not have come; a save that was
        # asked for was finished, with its place in the session and the keys behind it, or
        # not made, with the keys behind it still kept.
        shot=$work/run/zintavor-0001.png
        case $journal in
          "$keys" | "$keys-" | "$keys{shot zintavor-0001.png}" | "$keys{shot zintavor-0001.png}-") ;;
          *) fail "the journal does not hold the session: $(cat -v "$journals"/*)" ;;
        esac
        case $journal in
          *"{shot"*)
            [ "$(tail -c 8 "$shot" | head -c 4)" = IEND ] || fail "the save is not whole" ;;
          *) [ ! -e "$shot" ] || fail "a save was made that the journal lacks" ;;
        esac
        left=$(find "$work/run" -mindepth 1 ! -name '*.MAP' ! -name SUPERVGA.BGI \
          ! -name session.txt ! -name zintavor-0001.png)
        [ -z "$left" ] || fail "files left behind: $left"
        echo "$how, $when: $(keys_in "$journals"/*)"
        stop_x
      done
    done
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
  pixels | pixels_openbox)
    # The window's pixels against the screen model at the first picture, in and out of full
    # screen (F11, Alt+Enter), after a resize and after a change of mode, at once and again
    # when the display has had time to settle.
    start_x 1920x1080
    [ "$case_name" = pixels_openbox ] && start_wm
    make_folder
    start_app
    find_window
    xdotool key Return
    wait_title "drawn in"
    headless_run '\r{shot first.png}'
    expect_pixels "$work/run/first.png" "at the first picture"
    for toggle in F11 alt+Return; do
      xdotool key "$toggle"
      wait_size 1920x1080 "$toggle: not full screen"
      expect_pixels "$work/run/first.png" "in full screen ($toggle)"
      xdotool key "$toggle"
      wait_size 1280x960 "$toggle: the window did not get its size back"
      expect_pixels "$work/run/first.png" "after leaving full screen ($toggle)"
      # What a window manager or a stale buffer might put back later.
      sleep 2
      expect_pixels "$work/run/first.png" "2 s after leaving full screen ($toggle)"
    done
    xdotool windowsize "$window" 900 500
    wait_size 900x500 "the window was not resized"
    expect_pixels "$work/run/first.png" "after a resize to 900x500"
    # A zoom-box key changes a few regions, and only they are sent.
    xdotool type "6"
    headless_run '\r6{shot moved.png}'
    expect_pixels "$work/run/moved.png" "after a key moved the box (regions sent alone)"
    xdotool key Escape
    xdotool type "v3"
    xdotool key Return Return
    wait_title "640x480 - drawn in"
    headless_run '\r6\ev3\r\r{shot second.png}'
    expect_pixels "$work/run/second.png" "after a change of mode"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    ;;
  box_scaled)
    # Shown smaller than it is, the screen keeps the zoom box's one-pixel edges: mode 5 in a
    # 320x240 window and mode 40 (4096x3072) in the first 1280x960 one, the box at several
    # places, each edge seen along its length in the colours the screen gives it.
    start_x
    make_folder long
    # The box's first place (a third of the screen's maximum coordinates, centred) and the
    # keys that move it from one place to the next: 6 is 2 pixels right, 2 is 2 down.
    moves=("" 66666 2222222 666 22222)
    offsets=("0 0" "10 0" "10 14" "16 14" "16 24")
    box_keys() {
      local keys="" i
      for i in "${!moves[@]}"; do keys+="${moves[$i]}{shot $1$i.png}"; done
      printf '%s' "$keys"
    }
    # Eight iterations: mode 40 is drawn soon, in a sanitized build too.
    headless_run "v5\ri8\r\r$(box_keys a)\ev40\r\r$(box_keys b)\ex"
    start_app
    find_window
    check_box_places() {  # PREFIX MAXX MAXY
      local w=$(($2 / 3)) h=$(($3 / 3)) i dx dy
      for i in "${!moves[@]}"; do
        [ -n "${moves[$i]}" ] && xdotool type --delay 20 "${moves[$i]}"
        read -r dx dy <<<"${offsets[$i]}"
        local left=$(($2 / 2 - w / 2 + dx)) top=$(($3 / 2 - h / 2 + dy))
        xpix box "$window" "$work/run/$1$i.png" "$left" "$top" $((left + w)) $((top + h)) \
          >"$work/box.out" 2>&1 ||
          fail "$1: the box at ($left, $top) is not whole in the window: $(cat "$work/box.out")"
        echo "box at ($left, $top): $(cat "$work/box.out")"
      done
    }
    xdotool windowsize "$window" 320 240
    wait_size 320x240 "the window was not made 320x240"
    xdotool type "v5"
    xdotool key Return
    xdotool type "i8"
    xdotool key Return Return
    wait_title "1024x768 - drawn in"
    check_box_places a 1023 767
    xdotool key Escape
    xdotool windowsize "$window" 1280 960
    wait_size 1280x960 "the window was not made 1280x960 again"
    xdotool type "v40"
    xdotool key Return Return
    wait_title "4096x3072 - drawn in"
    check_box_places b 4095 3071
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    ;;
  place | place_openbox)
    # The window's size, place and full screen are kept for the next start, in the state
    # folder; --geometry asks for one; a state file that is not one is ignored.
    start_x
    [ "$case_name" = place_openbox ] && start_wm
    make_folder
    place_file=$XDG_STATE_HOME/zintavor/window
    geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([-0-9,]*\).*/\1/p; s/.*Geometry: //p' | tr '\n' ' '; }
    # Waits until the window stands as given ("X,Y WxH ").
    wait_geometry() {
      for _ in $(seq 600); do
        [ "$(geometry)" = "$1" ] && return 0
        sleep 0.05
      done
      fail "$2: the window stands at $(geometry), not $1"
    }
    start_app
    find_window
    wait_size 1280x960 "the first window"
    xdotool windowsize "$window" 700 333
    wait_size 700x333 "the window was not resized"
    resized=$(geometry)
    xdotool windowmove --sync "$window" 50 60
    for _ in $(seq 600); do
      [ "$(geometry)" != "$resized" ] && break
      sleep 0.05
    done
    # Where the user sees it now, after any window manager moved it for its frame.
    moved=$(geometry)
    echo "moved and resized: $moved"
    xdotool type "x"
    wait_app
    expect_bye
    [ -f "$place_file" ] || fail "no place was kept in $place_file"
    echo "kept: $(cat "$place_file")"
    start_app
    find_window
    wait_geometry "$moved" "the next start"

    # Full screen is kept too, and leaving it gives back the kept size.
    xdotool key F11
    wait_size 1600x1200 "F11: not full screen"
    xdotool type "x"
    wait_app
    expect_bye
    grep -q ' full$' "$place_file" || fail "full screen was not kept: $(cat "$place_file")"
    start_app
    find_window
    wait_size 1600x1200 "the next start is not in full screen"
    xdotool key F11
    wait_geometry "$moved" "leaving full screen after the next start"
    xdotool type "x"
    wait_app
    expect_bye

    # --geometry, over what was kept.
    (cd "$work/run" && ASAN_OPTIONS=$zin_asan_options exec "$zintavor" --geometry 500x400+30+40 \
      >"$work/app.out" 2>"$work/app.err") &
    app_pid=$!
    find_window
    if [ "$case_name" = place ]; then
      wait_geometry "30,40 500x400 " "--geometry"
    else
      wait_size 500x400 "--geometry"
    fi
    xdotool type "x"
    wait_app
    expect_bye
    for bad in --geometry=100x100 --geometry=640x480+1 "--geometry=640x480 +1+1" \
      --geometry=99999999999x480; do
      status=0
      "$zintavor" "$bad" >"$work/app.out" 2>"$work/app.err" || status=$?
      [ "$status" -eq 2 ] && grep -q -- '--geometry' "$work/app.err" ||
        fail "$bad: status $status, $(cat "$work/app.err")"
    done

    # Files that are not a kept place: the window starts where it would with none.
    mkfifo "$work/fifo"
    for hostile in big garbage huge off_screen small fifo folder; do
      rm -rf "$place_file"
      case $hostile in
        big) head -c 1000000 /dev/zero | tr '\0' '7' >"$place_file" ;;
        garbage) printf '\xff\x00700x333+50+60\n' >"$place_file" ;;
        huge) echo "2147483648x333+50+60" >"$place_file" ;;
        off_screen) echo "700x333+5000+60" >"$place_file" ;;
        small) echo "10x10+50+60" >"$place_file" ;;
        fifo) ln -s "$work/fifo" "$place_file" ;;
        folder) mkdir "$place_file" ;;
      esac
      start_app
      find_window
      wait_size 1280x960 "a kept place that is $hostile"
      xdotool type "x"
      wait_app
      expect_bye
    done
    ;;
  progress)
    # The picture is shown as it is drawn: the X server shows change after change while the
    # long picture is drawn, and a key then stops it. How soon Enter shows and the longest
    # gap are printed; their goals are met in bench/window_bench, not here.
    start_x
    make_folder long
    ZINTAVOR_THREADS=1 start_app
    find_window
    prepare_long_picture
    wait_title "Zintavor - F1: keys"
    xpix watch "$window" 60000 120000 1000 6 >"$work/watch.out" &
    watch_pid=$!
    wait_watching "$work/watch.out"
    enter_ns=$(date +%s%N)
    xdotool key Return
    wait "$watch_pid" || fail "x_pixels watch failed"
    xdotool type "6"
    wait_title "$long_title - stopped after"
    first_ms=$((($(sed -n 's/^first_change_ns //p' "$work/watch.out") - enter_ns) / 1000000))
    gap_ms=$(sed -n 's/^longest_gap_ms //p' "$work/watch.out")
    changes=$(sed -n 's/^changes //p' "$work/watch.out")
    echo "$(title)"
    echo "Enter to the first visible change: $first_ms ms; longest gap between changes" \
      "while drawing: $gap_ms ms; $changes changes"
    [ "$changes" -ge 6 ] || fail "the picture was not shown as it was drawn ($changes changes)"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    ;;
  idle)
    # Waiting for a key costs next to nothing: on the setup screen (its cursor blinking,
    # which changes only the cursor's cell) and in the zoom box (nothing changes at all).
    start_x
    make_folder
    start_app
    find_window
    sleep 1
    limit=100
    [ "$build" = sanitized ] && limit=500
    setup=$(cpu_share)
    xpix diff "$window" 1000 >"$work/diff.out"
    echo "setup screen: $((setup / 100)).$(printf %02d $((setup % 100)))% of a core;" \
      "$(cat "$work/diff.out")"
    grep -Eq '^changed ([0-9]|1[0-6])x([0-9]|[1-3][0-9]) at' "$work/diff.out" ||
      fail "the cursor's blink changed more than its cell: $(cat "$work/diff.out")"
    [ "$setup" -le "$limit" ] || fail "the idle setup screen used $setup/10000 of a core"
    xdotool key Return
    wait_title "drawn in"
    sleep 1
    zoom=$(cpu_share)
    xpix diff "$window" 1000 >"$work/diff.out"
    echo "zoom box: $((zoom / 100)).$(printf %02d $((zoom % 100)))% of a core;" \
      "$(cat "$work/diff.out")"
    grep -q '^changed none' "$work/diff.out" || fail "the idle zoom box changed on screen"
    [ "$zoom" -le "$limit" ] || fail "the idle zoom box used $zoom/10000 of a core"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    ;;
  picture)
    # A recorded session: a long picture stopped by a key, Print Screen after zoom-box keys and
    # F12 (the clean picture, with its text chunks, confirmed over the window); then the
    # window is closed. zintavor-headless replaying the recording gives the same files.
    start_x
    make_folder long
    ZINTAVOR_THREADS=1 start_app --record session.txt
    find_window
    draw_long_picture
    wait_title "$long_title - drawing"
    xdotool type "6"
    wait_title "$long_title - stopped after"
    xdotool type "++"
    xdotool key Print
    wait_title "saved zintavor-0001.png"
    # The notice of the save goes again by itself, and the zoom box left the title alone.
    wait_title_lacks "saved"
    case "$(title)" in *"stopped after"*) ;; *) fail "the zoom box took the title: $(title)" ;; esac
    expect_pixels "$work/run/zintavor-0001.png" "after Print Screen"
    xpix grab "$window" "$work/before.ppm"
    xpix came_and_went "$window" "$work/before.ppm" 60000 >"$work/diff.out" &
    watch_pid=$!
    wait_watching "$work/diff.out"
    xdotool key F12
    wait_title "saved zintavor-0002.png"
    # Its notice shows at the bottom left and goes again by itself.
    wait "$watch_pid" || fail "the notice of the save did not come and go: $(cat "$work/diff.out")"
    read -r _ size _ notice_x notice_y < <(tail -n1 "$work/diff.out") || true
    notice_w=${size%x*} notice_h=${size#*x} notice_y=${notice_y%)}
    [ "$notice_x" = "(0," ] && [ $((notice_y + notice_h)) -eq 960 ] && [ "$notice_w" -lt 1280 ] ||
      fail "the notice of the save was not at the bottom left: $(cat "$work/diff.out")"
    "$close_window" "$window"
    wait_app
    run=$work/run
    grep -q '{pending [0-9]*}6' "$run/session.txt" ||
      fail "the key that stopped the drawing is not recorded as pending: $(cat "$run/session.txt")"
    grep -q '{shot zintavor-0001.png}' "$run/session.txt" || fail "Print Screen not recorded"
    grep -q '{picture zintavor-0002.png}' "$run/session.txt" || fail "F12 not recorded"
    replay_recording session.txt
    cmp "$run/zintavor-0001.png" "$work/replay/zintavor-0001.png" ||
      fail "the replayed screen differs from the window's Print Screen"
    cmp "$run/zintavor-0002.png" "$work/replay/zintavor-0002.png" ||
      fail "the replayed picture differs from the window's F12 picture"
    cmp -s "$run/zintavor-0001.png" "$run/zintavor-0002.png" &&
      fail "the F12 picture holds the zoom box and read-out"
    for key in "Software" "View top left" "View bottom right" "Bailout" "Max iterations" \
      "Colouring" "Quickdraw" "Boxdraw" "Video mode" "Resolution" "Palette"; do
      [ "$(png_text "$run/zintavor-0002.png" "$key")" -ge 1 ] || fail "no \"$key\" text chunk"
    done
    [ "$(png_text "$run/zintavor-0002.png" "$long_title")" -ge 1 ] || fail "wrong resolution chunk"
    [ "$(png_text "$run/zintavor-0002.png" "30000")" -ge 1 ] || fail "wrong iterations chunk"
    ;;
  full_disk)
    # The disk fills while recording (a file size limit of 1 KB stands in for it): the
    # recording stops at the last whole key, standard error and the title say so, the
    # program goes on, and the file replays.
    start_x
    make_folder
    (cd "$work/run" && trap '' XFSZ && ulimit -f 1 &&
      ASAN_OPTIONS=$zin_asan_options exec "$zintavor" --record session.txt \
        >"$work/app.out" 2>"$work/app.err") &
    app_pid=$!
    find_window
    # Keys the setup screen passes over, more than the file can hold.
    xdotool type --delay 2 "$(printf 'z%.0s' $(seq 1100))"
    wait_title "recording stopped: File too large; the keys so far are kept"
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(grep -c 'recording stopped' "$work/app.err")" -eq 1 ] ||
      fail "standard error did not say once that the recording stopped: $(cat "$work/app.err")"
    size=$(stat -c %s "$work/run/session.txt")
    [ "$size" -le 1024 ] && [ "$size" -ge 1000 ] || fail "the recording holds $size bytes"
    [ "$(tr -d z <"$work/run/session.txt" | wc -c)" -eq 0 ] ||
      fail "the recording holds more than the keys before the failure"
    (cd "$work/run" && printf '%sx' "$(cat session.txt)" >replay.txt &&
      ASAN_OPTIONS=$zin_asan_options "$headless" replay.txt >"$work/headless.out" 2>&1) ||
      fail "the recording does not replay: $(cat "$work/headless.out")"
    ;;
  replay)
    # --replay plays a recording at full speed in full screen, then the keyboard is the
    # user's; --record on the same file continues it.
    start_x 1920x1080
    make_folder
    # What cannot be a recording is refused at once, before any window: a folder, a FIFO.
    mkdir "$work/run/folder"
    mkfifo "$work/run/fifo"
    for odd in folder fifo; do
      start_app --replay "$odd"
      wait_app
      [ "$status" -eq 2 ] || fail "--replay $odd: status $status, expected 2"
      grep -q "cannot read $odd: not a regular file" "$work/app.err" ||
        fail "--replay $odd: no message saying why"
    done
    printf '%s' '\r++6' >"$work/run/session.txt"
    start_app --replay session.txt --record session.txt --fullscreen
    find_window
    wait_title "drawn in"
    wait_size 1920x1080 "--fullscreen: not full screen"
    headless_run '\r++6{shot s.png}'
    expect_pixels "$work/run/s.png" "after the replay, in full screen"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(cat "$work/run/session.txt")" = "$(printf '%s' '\r++6' '\e' 'x')" ] ||
      fail "the recording did not continue the replayed file: $(cat -v "$work/run/session.txt")"
    ;;
  output)
    # The terminal gets the text screen as it stands at the end; --echo copies everything,
    # each screen row and read-out on a line of its own.
    start_x
    make_folder
    for options in "" "--echo"; do
      # shellcheck disable=SC2086 # no option, or one word
      start_app $options
      find_window
      xdotool key Return
      wait_title "drawn in"
      xdotool type "+"
      xdotool key Escape
      xdotool type "x"
      wait_app
      expect_bye
      readouts=$(grep -c '^im= \[' "$work/app.out" || true)
      screens=$(grep -c 'Zintavor Parameter Setup' "$work/app.out" || true)
      if [ -z "$options" ]; then
        # Leaving the setup screen opens graphics once more, so the last screen is "Bye!".
        [ "$(cat "$work/app.out")" = "Bye!" ] ||
          fail "standard output is not the last text screen: $(cat "$work/app.out")"
      else
        [ "$readouts" -eq 2 ] && [ "$(grep -c '^re= \[' "$work/app.out")" -eq 2 ] &&
          [ "$screens" -eq 2 ] || fail "--echo did not copy everything in lines"
      fi
    done
    # Leaving from the first setup screen: that screen and "Bye!" under it, nothing else.
    start_app
    find_window
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(grep -c 'Zintavor Parameter Setup' "$work/app.out")" -eq 1 ] &&
      [ "$(grep -c . "$work/app.out")" -eq 13 ] ||
      fail "standard output is not the setup screen and Bye!: $(cat "$work/app.out")"
    ;;
  open_picture)
    # Print Screen in a zoom box and F12 (of a picture a key stopped), opened again with
    # zintavor FILE.png and with --replay: the window shows the saved pixels, then the
    # keyboard is the user's. A picture without a session is refused before any window.
    start_x
    make_folder long
    ZINTAVOR_THREADS=1 start_app
    find_window
    draw_long_picture
    wait_title "$long_title - drawing"
    xdotool type "6"
    wait_title "$long_title - stopped after"
    xdotool key F12
    wait_title "saved zintavor-0001.png"
    xdotool type "+8"
    xdotool key Print
    wait_title "saved zintavor-0002.png"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    for opened in "zintavor-0001.png" "--replay zintavor-0002.png"; do
      record=()
      [ "$opened" = zintavor-0001.png ] && record=(--record opened.txt)
      # shellcheck disable=SC2086 # the option and its file are two words
      start_app $opened "${record[@]}"
      find_window
      wait_title "$long_title"
      # The replay draws up to where the key stopped the picture; then the frame shows it.
      wait_title "stopped after"
      expect_pixels "$work/run/${opened#--replay }" "after opening $opened"
      if [ "$opened" = zintavor-0001.png ]; then
        # Print Screen saves what the window shows: the F12 picture, not the box under it.
        xdotool key Print
        wait_title "saved zintavor-0003.png"
        wait_title_lacks saved
        expect_pixels "$work/run/zintavor-0003.png" "saved by Print Screen after opening"
      fi
      xdotool key Escape
      xdotool type "x"
      wait_app
      expect_bye
    done
    # A replay of that session writes the same file.
    replay_recording opened.txt
    cmp "$work/run/zintavor-0003.png" "$work/replay/zintavor-0001.png" ||
      fail "the replay of an opened picture's Print Screen differs: $(cat -v "$work/replay/opened.txt")"
    # Another tool's interlaced copy of the F12 picture opens to the same screen.
    xpix interlace "$work/run/zintavor-0001.png" "$work/run/copy.png"
    start_app copy.png
    find_window
    wait_title "stopped after"
    expect_pixels "$work/run/zintavor-0001.png" "after opening an interlaced copy"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    if grep -q "another screen" "$work/app.err"; then fail "the interlaced copy: $(cat "$work/app.err")"; fi
    # A shot of a text screen carries its session and opens to that text screen.
    start_app
    find_window
    xdotool type "r"
    xdotool key Print
    wait_title "saved zintavor-0004.png"
    xdotool type "x"
    wait_app
    expect_bye
    start_app zintavor-0004.png
    find_window
    xdotool key Print
    wait_title "saved zintavor-0005.png"
    cmp "$work/run/zintavor-0004.png" "$work/run/zintavor-0005.png" ||
      fail "the text screen's shot did not open to the same screen"
    xdotool type "x"
    wait_app
    expect_bye
    ! grep -q "differs\|another screen" "$work/app.err" ||
      fail "the text screen's shot: $(cat "$work/app.err")"
    printf 'not a picture' >"$work/run/odd.png"
    start_app odd.png
    wait_app
    [ "$status" -eq 2 ] || fail "odd.png: status $status, expected 2"
    grep -q "cannot open the picture odd.png: not a PNG file" "$work/app.err" ||
      fail "odd.png: no message saying why"
    ;;
  journal)
    # Every session is journaled key by key: one the mode-31 mistake ended (v, 31, Enter,
    # Enter) comes back with --resume at the setup screen before the last key, and goes on;
    # a killed session keeps every key; only the newest 50 journals by time are kept, and
    # a user's file of a journal's name is left alone.
    start_x
    make_folder
    mkdir -p "$journals"
    # Sixty earlier sessions whose names sort against their times.
    for i in $(seq 10 69); do
      printf '%s\nx' "$mark" >"$journals/2000-01-01T00-00-$i.000-00.script"
      touch -d "@$((978307200 + (100 - i) * 60))" "$journals/2000-01-01T00-00-$i.000-00.script"
    done
    user_file=$journals/2000-01-01T00-00-00.000-00.script
    printf 'my notes\n' >"$user_file"
    touch -d @0 "$user_file"
    start_app
    find_window
    xdotool type "v31"
    xdotool key Return Return
    # The window stays to say why, until a key.
    wait_title "ended: "
    xdotool key space
    wait_app
    [ "$status" -eq 255 ] || fail "mode 31: status $status, expected 255"
    [ "$(ls "$journals" | wc -l)" -eq 51 ] || fail "not 50 journals: $(ls "$journals" | wc -l)"
    [ ! -e "$journals/2000-01-01T00-00-59.000-00.script" ] || fail "an old journal was kept"
    [ -e "$journals/2000-01-01T00-00-58.000-00.script" ] || fail "a newer journal was removed"
    [ "$(cat "$user_file")" = "my notes" ] || fail "the user's file was removed"
    last=$(ls "$journals" | tail -n1)
    [ "$(journal_keys "$journals/$last")" = "$(printf '%s\n%s\n' 'v31\r' '\r')" ] ||
      fail "the journal does not hold the session: $(cat -v "$journals/$last")"
    start_app --resume
    find_window
    # Mode 31 is still chosen: "v0" and Enter draw the view in mode 0.
    xdotool type "v0"
    xdotool key Return Return
    wait_title "320x200 - drawn in"
    headless_run 'v31\rv0\r\r{shot resumed.png}'
    expect_pixels "$work/run/resumed.png" "after --resume"
    xdotool type "++"
    # The keys are journaled as they are read; the second "+" changes the window once more.
    headless_run 'v31\rv0\r\r++{shot plus.png}'
    expect_pixels "$work/run/plus.png" "after ++"
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    last=$(ls "$journals" | tail -n1)
    [ "$(journal_keys "$journals/$last")" = "$(printf '%s\n%s\n%s\n%s' 'v31\r' 'v0\r' '\r' '++')" ] ||
      fail "the killed session's journal lacks keys: $(cat -v "$journals/$last")"
    start_app --no-journal
    find_window
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(ls "$journals" | tail -n1)" = "$last" ] || fail "--no-journal wrote a journal"
    ;;
  journal_kept)
    # A window's journal survives, while the window runs, 55 runs that open no window
    # (which keep none), and a window started beside 50 journals dated 2099; a user's file
    # of a journal's name survives both. Without a state folder one line says so.
    start_x
    make_folder
    mkdir -p "$journals"
    user_file=$journals/2000-01-01T00-00-00.000-00.script
    printf 'my notes\n' >"$user_file"
    touch -d @0 "$user_file"
    start_app
    find_window
    first_pid=$app_pid
    first_window=$window
    trap 'kill -KILL "$first_pid" 2>/dev/null || true; zin_x_cleanup' EXIT
    xdotool type "v3"
    for _ in $(seq 200); do
      first=$(own_journals)
      [ -n "$first" ] && [ "$(tail -n +2 "$journals/$first")" = v3 ] && break
      sleep 0.05
    done
    [ "$(journal_keys "$journals/$first")" = v3 ] || fail "the first window's journal: $first"
    for _ in $(seq 55); do
      status=0
      (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
        ASAN_OPTIONS="$zin_asan_options" "$zintavor" >/dev/null 2>&1) || status=$?
      [ "$status" -eq 1 ] || fail "a run without a display: status $status, expected 1"
    done
    [ "$(own_journals)" = "$first" ] || fail "runs without a window: $(ls "$journals")"
    for i in $(seq 10 59); do
      printf '%s\nx' "$mark" >"$journals/2000-01-01T00-01-$i.000-00.script"
      touch -d "2099-01-01 00:$i UTC" "$journals/2000-01-01T00-01-$i.000-00.script"
    done
    start_app
    find_window
    xdotool type "x"
    wait_app
    expect_bye
    second=$(own_journals | grep -vx "$first")
    [ -n "$second" ] && [ "$(journal_keys "$journals/$second")" = x ] ||
      fail "the second window's journal: $(ls "$journals")"
    app_pid=$first_pid
    window=$first_window
    xdotool windowfocus --sync "$window"
    xdotool key Return
    xdotool type "x"
    wait_app
    trap zin_x_cleanup EXIT
    expect_bye
    [ "$(journal_keys "$journals/$first" | tr -d '\n')" = 'v3\rx' ] ||
      fail "the first window's journal: $(cat -v "$journals/$first")"
    [ "$(cat "$user_file")" = "my notes" ] || fail "the user's file was removed"
    # No state folder: the session runs, and one line says it keeps no journal.
    HOME='' XDG_STATE_HOME='' start_app
    find_window
    xdotool type "x"
    wait_app
    expect_bye
    said="zintavor: no session journal is kept: neither XDG_STATE_HOME nor HOME is set to a full"
    [ "$(cat "$work/app.err")" = "$said path" ] || fail "no state folder: $(cat "$work/app.err")"
    ;;
  mouse)
    # A drag in the zoom box, the wheel and a double click type only the program's keys:
    # the journal holds them, and zintavor-headless replaying it gives the same screen.
    start_x
    make_folder
    start_app
    find_window
    xdotool key Return
    wait_title "drawn in"
    last=$(ls "$journals" | tail -n1)
    journaled() { journal_keys "$journals/$last" | tr -d '\n'; }
    journaled_keys() { journaled | sed 's/{shot [^}]*}//g'; }
    # The mouse acts only while the program waits in the zoom box. It waits for the next key
    # when the window shows what the journal's keys give, and no more keys have come meanwhile
    # (a drag types its keys one a wait, as fast as the program takes them).
    keys_shown() {
      local keys
      for _ in $(seq 100); do
        keys=$(journaled_keys)
        headless_run "$keys{shot shown.png}"
        if xpix compare "$window" "$work/run/shown.png" 5000 >/dev/null 2>&1 &&
          [ "$(journaled_keys)" = "$keys" ]; then
          return 0
        fi
      done
      fail "$1: the window did not come to show the journal's keys: $(journaled)"
    }
    keys_shown "the first picture"
    # Mode 0 in a 1280x960 window: 4 window pixels a column, 4.8 a row. From (20, 20) to
    # (200, 140) of the PC screen: the box grows (-) and moves (4 8).
    xdotool mousemove --window "$window" 82 98 mousedown 1
    xdotool mousemove --window "$window" 400 300
    xdotool mousemove --window "$window" 802 674 mouseup 1
    # Its keys come once the program takes the release: the last of them move the box down.
    for _ in $(seq 600); do
      case "$(journaled_keys)" in *8) break ;; esac
      sleep 0.05
    done
    keys_shown "the drag"
    xdotool click 5
    xdotool key Print
    wait_title "saved zintavor-0001.png"
    for _ in $(seq 600); do
      case "$(journaled_keys)" in *-) break ;; esac
      sleep 0.05
    done
    keys_shown "the wheel"
    keys=$(journaled_keys)
    case "$keys" in '\r'*-) ;; *) fail "the wheel did not type -: $keys" ;; esac
    printf '%s' "${keys#\\r}" | grep -Eq '^[-+2468]+$' || fail "the drag typed other keys: $keys"
    printf '%s' "$keys" | grep -q 4 || fail "the drag did not move the box: $keys"
    # The shot where the journal has it: Print Screen is the window's, the keys the program's.
    headless_run "$(journaled | sed 's/{shot zintavor-0001.png}/{shot replayed.png}/')"
    cmp "$work/run/replayed.png" "$work/run/zintavor-0001.png" ||
      fail "the replayed drag gives another screen"
    xdotool mousemove --window "$window" 400 400 click --repeat 2 --delay 50 1
    # The setup screen again, once the save's notice has left the title.
    for _ in $(seq 600); do
      [ "$(title)" = "Zintavor - F1: keys" ] && break
      sleep 0.05
    done
    [ "$(title)" = "Zintavor - F1: keys" ] || fail "a double click did not accept the box: $(title)"
    case "$(journaled)" in *'\r') ;; *) fail "the double click is not Enter: $(journaled)" ;; esac
    xdotool type "x"
    wait_app
    expect_bye
    ;;
  drop)
    # A picture dropped on the window starts the program again with its session, in a journal
    # of its own; one that cannot be opened is said and changes nothing.
    start_x
    make_folder
    drop_file=$(dirname "$close_window")/drop_file
    headless_run 'v3\r\r++6{shot a.png}'
    printf 'not a picture' >"$work/run/bad.png"
    start_app
    find_window
    xdotool key Return
    wait_title "drawn in"
    xdotool type "+"
    "$drop_file" "$window" "$work/run/a.png" || fail "the window did not take the drop"
    wait_title "640x480 - drawn in"
    expect_pixels "$work/run/a.png" "after a picture was dropped"
    "$drop_file" "$window" "$work/run/bad.png" || fail "the window did not take the drop"
    for _ in $(seq 600); do
      grep -q "cannot open the picture $work/run/bad.png: not a PNG file" "$work/app.err" && break
      sleep 0.05
    done
    grep -q "cannot open the picture $work/run/bad.png: not a PNG file" "$work/app.err" ||
      fail "no message for the file that is not a picture"
    xdotool key Escape
    xdotool type "x"
    wait_app
    expect_bye
    [ "$(ls "$journals" | wc -l)" -eq 2 ] || fail "not one journal a session: $(ls "$journals")"
    [ "$(journal_keys "$journals/$(ls "$journals" | head -n1)" | tr -d '\n')" = '\r+' ] ||
      fail "the first session's journal: $(cat -v "$journals/$(ls "$journals" | head -n1)")"
    [ "$(journal_keys "$journals/$(ls "$journals" | tail -n1)" | tr -d '\n')" = 'v3\r\r++6\ex' ] ||
      fail "the dropped picture's journal: $(cat -v "$journals/$(ls "$journals" | tail -n1)")"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok: $case_name"
