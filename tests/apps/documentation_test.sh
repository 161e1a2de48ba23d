#!/usr/bin/env bash
# The options and exit statuses of each program, as its --help, its man page and the README
# list them, must be the same lists: one of them changed alone is a user misled.
# Usage: documentation_test.sh SOURCE_DIR ZINTAVOR ZINTAVOR_HEADLESS
set -euo pipefail
source_dir=$1
failed=0

help_options() { "$1" --help | grep -E '^  -' | grep -oE -- '--[a-z][a-z-]*' | sort -u; }
help_statuses() {
  "$1" --help | sed -n '/^Exit status:/,/^$/p' | grep -oE '^  [0-9]+' | tr -d ' ' | sort -un
}
# Man pages write a hyphen as \-.
man_options() {
  sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' "$1" | grep -E '^\.B' |
    grep -oE '(\\-){2}[a-z]([a-z]|\\-)*' | tr -d '\\' | sort -u
}
man_statuses() {
  sed -n '/^\.SH EXIT STATUS/,/^\.SH [^E]/p' "$1" | grep -A1 '^\.TP' |
    grep -oE '^\.B [0-9]+' | cut -d' ' -f2 | sort -un
}
# README tables: | `--option` ... | both or `program` | ... | and | N | both or `program` | ... |
readme_rows() {
  local program=$1 first=$2
  awk -F'|' -v p="\`$program\`" -v first="$first" '
    /^## / { section = ($0 ~ /^## Command line/) }
    section && NF > 3 {
      key = $2; who = $3
      gsub(/^ +| +$/, "", who)
      if ((who == "both" || who == p) && key ~ first) print key
    }' "$source_dir/README.md"
}
readme_options() { readme_rows "$1" '`--' | grep -oE -- '--[a-z][a-z-]*' | sort -u; }
readme_statuses() { readme_rows "$1" '^ *[0-9]+ *$' | tr -d ' ' | sort -un; }

same() {
  local what=$1 a_name=$2 a=$3 b_name=$4 b=$5
  if [ "$a" != "$b" ]; then
    echo "FAIL: $what: $a_name lists [$(echo $a)], $b_name [$(echo $b)]"
    failed=1
  fi
}

for program in "$2" "$3"; do
  name=$(basename "$program")
  page=$source_dir/dist/$name.6.in
  options=$(help_options "$program")
  statuses=$(help_statuses "$program")
  [ -n "$options" ] && [ -n "$statuses" ] || { echo "FAIL: $name --help lists nothing"; exit 1; }
  same "$name options" "--help" "$options" "$name(6)" "$(man_options "$page")"
  same "$name options" "--help" "$options" "README.md" "$(readme_options "$name")"
  same "$name exit statuses" "--help" "$statuses" "$name(6)" "$(man_statuses "$page")"
  same "$name exit statuses" "--help" "$statuses" "README.md" "$(readme_statuses "$name")"
done
# The desktop entry opens a picture given by the file manager (%f, PNG), with options
# --help lists: a menu start saves in the pictures folder, not wherever it was started.
desktop=$source_dir/dist/zintavor.desktop
exec_line=$(grep '^Exec=' "$desktop")
case $exec_line in "Exec=zintavor "*" %f") ;; *) echo "FAIL: desktop entry: $exec_line"; failed=1 ;; esac
case $exec_line in *" --save-in-pictures "*) ;; *) echo "FAIL: desktop entry saves where started"; failed=1 ;; esac
for option in $(echo "$exec_line" | grep -oE -- '--[a-z][a-z-]*'); do
  grep -qx -- "$option" <(help_options "$2") || { echo "FAIL: desktop entry: $option unknown"; failed=1; }
done
grep -qx 'MimeType=image/png;' "$desktop" || { echo "FAIL: desktop entry: no MimeType=image/png;"; failed=1; }

[ "$failed" -eq 0 ] && echo "ok: --help, the man pages and the README list the same options and statuses"
exit "$failed"
