#!/usr/bin/env bash
# The README's screenshots are what tools/make_screenshots.py makes now from the example
# scripts and the shipped data: a change to the program, a script or a palette that changes
# them must come with them made again.
# Usage: screenshots_test.sh SOURCE_DIR ZINTAVOR_HEADLESS CONSOLE_FONTS_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$source_dir/tools/make_screenshots.py" "$2" "$work" "$3"
made=$(cd "$work" && ls)
committed=$(cd "$source_dir/docs/screenshots" && ls)
[ "$made" = "$committed" ] || {
  echo "FAIL: docs/screenshots holds [$(echo $committed)], the tool makes [$(echo $made)]"
  exit 1
}
for f in $made; do
  cmp -s "$work/$f" "$source_dir/docs/screenshots/$f" ||
    { echo "FAIL: docs/screenshots/$f is not what tools/make_screenshots.py makes"; exit 1; }
done
grep -q "docs/screenshots/" "$source_dir/README.md" || { echo "FAIL: the README shows no screenshot"; exit 1; }
for f in $(grep -oE 'docs/screenshots/[a-z0-9x-]+\.png' "$source_dir/README.md"); do
  [ -e "$source_dir/$f" ] || { echo "FAIL: the README shows $f, which is not there"; exit 1; }
done
echo "ok: docs/screenshots are what tools/make_screenshots.py makes"
