#!/usr/bin/env bash
# The Windows programs as Windows sees them: zintavor.exe a GUI-subsystem program (no console
# window when it is started from Explorer), zintavor-headless.exe a console one; both with the
# program's icon (48 and 256 pixels) and a version resource naming the program, its version
# and what it is.
# Usage: check_programs.sh ZINTAVOR_EXE ZINTAVOR_HEADLESS_EXE
set -euo pipefail
window=$1
headless=$2
objdump=${ZIN_OBJDUMP:-x86_64-w64-mingw32-objdump}
version=$(sed -n 's/^project(zintavor VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check() {  # EXE SUBSYSTEM DESCRIPTION
  local exe=$1 subsystem=$2 description=$3 name
  name=$(basename "$exe" .exe)
  local got
  got=$("$objdump" -p "$exe" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p')
  [ "$got" = "($subsystem)" ] || fail "$name: subsystem $got, not ($subsystem)"

  local resources
  resources=$(wrestool -l "$exe")
  for kind in group_icon version; do
    grep -qF "[type=$kind " <<<"$resources" || fail "$name: no $kind resource: $resources"
  done
  mkdir -p "$work/$name"
  wrestool -x --type=14 -o "$work/$name/icon.ico" "$exe"
  local sizes
  sizes=$(icotool -l "$work/$name/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' |
    sort -n | tr '\n' ' ')
  [ "$sizes" = "48x48 256x256 " ] || fail "$name: icon sizes $sizes"
  # The version resource's strings are UTF-16: each value follows its key.
  wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' |
    grep -v '^$' >"$work/$name/version"
  for pair in "ProductName Zintavor" "FileVersion $version" "ProductVersion $version" \
    "OriginalFilename $name.exe" "FileDescription $description"; do
    grep -A1 -x "${pair%% *}" "$work/$name/version" | tail -n1 | grep -qxF "${pair#* }" ||
      fail "$name: version resource lacks ${pair%% *} \"${pair#* }\": $(tr '\n' '|' <"$work/$name/version")"
  done
  echo "$name.exe: $got, icon ${sizes% }, version $version"
}

check "$window" "Windows GUI" "Zintavor, the fractal explorer"
check "$headless" "Windows CUI" "Zintavor run from a key script, without a window"
echo "both programs: subsystems, icons and version resources as they should be"
