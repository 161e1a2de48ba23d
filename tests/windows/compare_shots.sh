#!/usr/bin/env bash
# Runs scripted sessions with the Linux and the Windows zintavor-headless (the latter under
# wine) and checks that both write the same files, byte for byte, the same standard output
# (the program's own bytes, --raw) and the same exit status.
# Usage: compare_shots.sh LINUX_HEADLESS WINDOWS_HEADLESS WINE_RUN WINEPREFIX DATA SCRIPT...
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
wine_run=$(realpath "$3")
prefix=$(realpath -m "$4")
data=$(realpath "$5")
shift 5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for script in "$@"; do
  name=$(basename "$script" .script)
  for side in linux windows; do
    mkdir -p "$work/$name/$side"
    cp "$data/SUPERVGA.BGI" "$data"/*.MAP "$work/$name/$side/"
    cp "$script" "$work/$name/$side/session.script"  # the script's name is in no shot
  done
  status_linux=0
  (cd "$work/$name/linux" && "$linux" --raw session.script >../linux.out 2>../linux.err) ||
    status_linux=$?
  status_windows=0
  (cd "$work/$name/windows" &&
    "$wine_run" "$prefix" "$windows" --raw session.script >../windows.out 2>../windows.err) ||
    status_windows=$?
  problems=()
  [ "$status_linux" -lt 126 ] || problems+=("the Linux program did not run (status $status_linux)")
  [ "$status_linux" = "$status_windows" ] ||
    problems+=("exit status $status_linux on Linux, $status_windows on Windows")
  cmp -s "$work/$name/linux.out" "$work/$name/windows.out" ||
    problems+=("standard output differs")
  if ! diff <(cd "$work/$name/linux" && ls) <(cd "$work/$name/windows" && ls) >/dev/null; then
    problems+=("different files written")
  fi
  shots=0
  for f in "$work/$name/linux"/*; do
    base=$(basename "$f")
    case "$base" in SUPERVGA.BGI | *.MAP | session.script) continue ;; esac
    shots=$((shots + 1))
    cmp -s "$f" "$work/$name/windows/$base" || problems+=("$base differs")
  done
  [ "$shots" -gt 0 ] || problems+=("no shot written")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "same: $name ($shots shots, status $status_linux)"
  else
    failed=1
    printf 'DIFFERENT: %s: %s\n' "$name" "${problems[@]}" >&2
    tail -n 5 "$work/$name/windows.err" >&2 || true
  fi
done
exit "$failed"
