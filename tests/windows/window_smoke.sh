#!/usr/bin/env bash
# The Windows window under wine in an X server of its own (Xvfb, no window manager): from
# an unpacked copy of the zip, zintavor.exe opens its window, Enter draws, Print Screen
# saves a PNG identical to what zintavor-headless.exe draws for the same keys, and "x" on
# the setup screen ends it with "Bye!" and status 0. Then zintavor-headless.exe, started
# from another folder, finds the data in its own.
# Usage: window_smoke.sh WINE_RUN WINEPREFIX FOLDER (the unpacked zip's folder)
set -euo pipefail
wine_run=$(realpath "$1")
prefix=$(realpath -m "$2")
folder=$(realpath "$3")

label="window under wine"
. "$(dirname "$0")/../support/x_session.sh"
start_x

# A copy of the unpacked zip, as a user would have it; the program starts in its folder.
cp -r "$folder" "$work/run"
(cd "$work/run" && exec "$wine_run" "$prefix" ./zintavor.exe >"$work/app.out" 2>"$work/app.err") &
app_pid=$!

window=$(timeout 180 xdotool search --sync --name '^Zintavor' | head -n1) ||
  fail "no window appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || true

xdotool key --window "$window" Return
wait_title "drawn in"
xdotool key --window "$window" Print
wait_title "saved zintavor-0001.png"
xdotool key --window "$window" Escape
xdotool type --window "$window" x
wait_app zintavor.exe
expect_bye

(cd "$work/run" && printf '%s' '\r{shot headless.png}\ex' >script.txt &&
  "$wine_run" "$prefix" ./zintavor-headless.exe script.txt >"$work/headless.out") ||
  fail "zintavor-headless.exe failed"
cmp "$work/run/headless.png" "$work/run/zintavor-0001.png" ||
  fail "the window's screenshot differs from what zintavor-headless.exe draws"
# Started from any other folder, the programs find their data in their own folder.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && cp ../run/script.txt . &&
  "$wine_run" "$prefix" "$work/run/zintavor-headless.exe" script.txt >/dev/null) ||
  fail "zintavor-headless.exe did not run from another folder"
cmp "$work/run/headless.png" "$work/elsewhere/headless.png" ||
  fail "from another folder, zintavor-headless.exe draws another picture"
echo "ok: the window under wine draws and saves the headless program's picture;" \
  "the programs run from any folder"
