#!/usr/bin/env bash
# The Windows installer under wine, in a wine prefix of its own made for the test (a machine
# nothing was installed on): a silent install into a temporary folder puts the
# programs, their data, the README and the uninstaller there, a Start menu entry and an entry
# in the installed programs; the installed zintavor-headless.exe, started from another
# folder, draws a recorded session as the Linux build does, byte for byte; a silent uninstall
# then removes the folder, the Start menu entry and the registry entries.
# Usage: installer.sh WINE_RUN SETUP_EXE LINUX_HEADLESS DATA SCRIPT
set -euo pipefail
wine_run=$(realpath "$1")
setup=$(realpath "$2")
linux=$(realpath "$3")
data=$(realpath "$4")
script=$(realpath "$5")
work=$(mktemp -d)
prefix=$work/wineprefix
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix timeout 20 wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
wine_path() { echo "Z:${1//\//\\}"; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zintavor'
vendor_key='HKLM\Software\the Zintavor developers'
registered() { "$wine_run" "$prefix" reg query "$1" >/dev/null 2>&1; }
shortcuts() { find "$prefix/drive_c" -ipath '*Start Menu*zintavor*' 2>/dev/null; }

# No blank in the folder's name: wine would quote the argument, and NSIS reads no quoted /D=.
dest=$work/programs/Zintavor
mkdir -p "$work/programs"
"$wine_run" "$prefix" cmd /c exit </dev/null >/dev/null 2>&1 || fail "no wine prefix could be made"
"$wine_run" "$prefix" "$setup" /S "/D=$(wine_path "$dest")" </dev/null >"$work/setup.log" 2>&1 ||
  fail "the installer ended with $?: $(cat "$work/setup.log")"
for f in zintavor.exe zintavor-headless.exe SDL2.dll SUPERVGA.BGI GAMMA1.MAP README.txt \
  licences/zintavor.txt Uninstall.exe; do
  [ -e "$dest/$f" ] || fail "the install lacks $f"
done
[ -n "$(shortcuts)" ] || fail "no Start menu entry Zintavor.lnk"
registered "$uninstall_key" || fail "no entry among the installed programs ($uninstall_key)"
echo "installed: $(cd "$dest" && find . -type f | wc -l) files, Start menu: $(shortcuts | grep -i '\.lnk$' | sed "s|.*/Programs/||" | tr '\n' ' ')"

# The session, from an empty folder: the data come from the install's own folder.
name=$(basename "$script" .script)
mkdir -p "$work/linux" "$work/windows"
cp "$data/SUPERVGA.BGI" "$data"/*.MAP "$work/linux/"
cp "$script" "$work/linux/session.script"
cp "$script" "$work/windows/session.script"
status_linux=0
(cd "$work/linux" && "$linux" session.script >../linux.out 2>../linux.err) || status_linux=$?
status_windows=0
(cd "$work/windows" && "$wine_run" "$prefix" "$dest/zintavor-headless.exe" session.script \
  >../windows.out 2>../windows.err) || status_windows=$?
[ "$status_linux" = "$status_windows" ] ||
  fail "$name: status $status_linux on Linux, $status_windows installed: $(tail -n3 "$work/windows.err")"
cmp -s "$work/linux.out" "$work/windows.out" || fail "$name: standard output differs"
shots=0
for f in "$work/linux"/*; do
  base=$(basename "$f")
  case "$base" in SUPERVGA.BGI | *.MAP | session.script) continue ;; esac
  shots=$((shots + 1))
  cmp -s "$f" "$work/windows/$base" || fail "$name: $base differs from the Linux build's"
done
[ "$shots" -gt 0 ] || fail "$name: no shot written"
echo "installed zintavor-headless.exe: $name as on Linux ($shots shots)"

# The uninstaller runs a copy of itself from the temporary folder and returns at once: the
# folder's going is waited for.
"$wine_run" "$prefix" "$dest/Uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 ||
  fail "the uninstaller ended with $?: $(cat "$work/uninstall.log")"
for _ in $(seq 120); do
  [ -e "$dest" ] || break
  sleep 0.5
done
[ ! -e "$dest" ] || fail "left behind in the install folder: $(cd "$dest" && find . | tr '\n' ' ')"
[ -z "$(shortcuts)" ] || fail "the Start menu entry is left: $(shortcuts)"
! registered "$uninstall_key" || fail "still among the installed programs ($uninstall_key)"
! registered "$vendor_key" || fail "the registry keeps $vendor_key"
echo "installer: installed, ran $name as on Linux, uninstalled leaving nothing behind"
