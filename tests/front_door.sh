#!/usr/bin/env bash
# The README's first command as a new user meets it: the committed HEAD cloned into a scratch
# folder, scripts/run there without a display, twice (a second run must work as the first
# did), then with one, where the window opens and "x" ends it. A build step or an installed
# file that only a worked-in tree has fails here.
# Usage: tests/front_door.sh [JOBS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}
label=front_door
. "$top/tests/support/x_session.sh"

head=$(git -C "$top" rev-parse --verify -q HEAD) || { echo "skipped: not a git checkout"; exit 0; }
# The commit, not the branch: CI's checkout may have none.
git clone -q --no-checkout --no-hardlinks "$top" "$work/clone"
git -C "$work/clone" checkout -q --detach "$head"
stage=$work/clone/build/stage
mkdir "$work/run"

# scripts/run from an empty folder with no display: it says what runs instead, with 0.
run_without_display() {
  local status=0
  (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ZIN_JOBS="$jobs" \
    bash "$work/clone/scripts/run" >"$work/run.out" 2>&1 </dev/null) || status=$?
  cat "$work/run.out"
  [ "$status" -eq 0 ] || fail "scripts/run without a display ($1): status $status"
  grep -q "zintavor-headless" "$work/run.out" ||
    fail "scripts/run without a display ($1) does not name zintavor-headless"
}
run_without_display "first run"
# The command it offers works from any folder: the install finds its own data.
bye=$(cd "$work/run" && printf 'x' | "$stage/bin/zintavor-headless" -) ||
  fail "the staged zintavor-headless failed: $bye"
[ "$(printf '%s' "$bye" | tail -c 4)" = "Bye!" ] || fail "the staged program did not end with Bye!"
run_without_display "second run"

# With a display the window opens in the folder scripts/run was started from.
start_x
export SDL_VIDEODRIVER=x11 XDG_STATE_HOME=$work/state
(cd "$work/run" && ZIN_JOBS="$jobs" exec bash "$work/clone/scripts/run" \
  >"$work/app.out" 2>"$work/app.err" </dev/null) &
app_pid=$!
# scripts/run becomes the program, after configuring and installing once more.
window=
for _ in $(seq 1200); do
  window=$(xdotool search --all --pid "$app_pid" --name '^Zintavor' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "scripts/run ended without opening the window"
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window"
wait_title "F1: keys"
xdotool type "x"
wait_app
expect_bye
echo "ok: scripts/run in a fresh clone of $(git -C "$top" rev-parse --short HEAD)"
