#!/usr/bin/env bash
# The installed program, as a user gets it: installs the normal build into a temporary
# prefix and unpacks its Debian package into a temporary folder, then runs both from other
# folders. Checks that a recorded session draws what the build tree draws, that a palette in
# the current folder wins over the installed one, the command lines, the missing-driver
# message, that no console font file is opened, the desktop entry, the AppStream metadata,
# the man pages and the icon; and that lintian finds nothing to say of the package.
# Usage: scripts/test.d/install.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${1:-2}
build=build

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target zintavor zintavor-headless >/dev/null
built_headless=$root/$build/src/apps/zintavor-headless

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# No user or system data folder may help: only the current folder and the install count.
export HOME=$work/home XDG_DATA_HOME=$work/no-user-data XDG_DATA_DIRS=$work/no-system-data
mkdir -p "$HOME"

# run_in DIR PROGRAM ARGS...: runs PROGRAM in DIR; status in $status, output in DIR/out, err.
run_in() {
  local dir=$1
  shift
  mkdir -p "$dir"
  status=0
  (cd "$dir" && exec "$@" >out 2>err </dev/null) || status=$?
}

# The session every copy must draw alike: the demo, which shows every screen and zoom.
session=$root/tests/sessions/data/demo.script
reference=$work/reference
mkdir -p "$reference"
cp data/SUPERVGA.BGI data/*.MAP "$reference"/
run_in "$reference" "$built_headless" "$session"
[ "$status" -eq 0 ] || fail "the build tree's headless program ended with $status"
shots=$(cd "$reference" && ls demo_*)
[ -n "$shots" ] || fail "the recorded session wrote no shots"

same_as_reference() {  # DIR WHAT
  local f
  for f in $shots; do
    cmp -s "$reference/$f" "$1/$f" || fail "$2: $f differs from the build tree's"
  done
  cmp -s "$reference/out" "$1/out" || fail "$2: standard output differs from the build tree's"
}

echo "-- install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/zintavor bin/zintavor-headless share/zintavor/SUPERVGA.BGI share/zintavor/GAMMA1.MAP \
  share/man/man6/zintavor.6.gz share/man/man6/zintavor-headless.6.gz \
  share/applications/zintavor.desktop share/metainfo/org.zintavor.zintavor.metainfo.xml \
  share/icons/hicolor/48x48/apps/zintavor.png share/icons/hicolor/256x256/apps/zintavor.png \
  share/doc/zintavor/README.md share/doc/zintavor/copyright share/doc/zintavor/changelog.gz \
  share/doc/zintavor/changelog.Debian.gz share/doc/zintavor/examples/demo.script \
  share/doc/zintavor/examples/seahorse-valley.script; do
  [ -e "$prefix/$f" ] || fail "the install lacks $f"
done
installed=$prefix/bin/zintavor-headless

echo "-- the installed program, from an empty folder, draws the recorded session alike"
run_in "$work/empty" "$installed" "$session"
[ "$status" -eq 0 ] || fail "installed: status $status: $(cat "$work/empty/err")"
same_as_reference "$work/empty" "installed"
[ ! -s "$work/empty/err" ] || fail "installed: standard error not empty: $(cat "$work/empty/err")"

echo "-- a moved install still finds its data"
mv "$prefix" "$work/moved"
run_in "$work/empty-moved" "$work/moved/bin/zintavor-headless" "$session"
[ "$status" -eq 0 ] || fail "moved install: status $status: $(cat "$work/empty-moved/err")"
same_as_reference "$work/empty-moved" "moved install"
mv "$work/moved" "$prefix"

echo "-- a palette in the current folder wins over the installed one"
picture='\r{shot p.png}\ex'
printf '%s' "$picture" >"$work/picture.script"
run_in "$work/default" "$installed" "$work/picture.script"
mkdir -p "$work/own" "$work/own-reference"
cp data/FIRE.MAP "$work/own/GAMMA1.MAP"
run_in "$work/own" "$installed" "$work/picture.script"
cp data/SUPERVGA.BGI "$work/own-reference/"
cp data/FIRE.MAP "$work/own-reference/GAMMA1.MAP"
run_in "$work/own-reference" "$built_headless" "$work/picture.script"
cmp -s "$work/own/p.png" "$work/own-reference/p.png" || fail "the current folder's GAMMA1.MAP was not used"
cmp -s "$work/own/p.png" "$work/default/p.png" && fail "the installed GAMMA1.MAP was used over the current folder's"

echo "-- command lines"
for program in zintavor zintavor-headless; do
  run_in "$work/cli" "$prefix/bin/$program" --help
  [ "$status" -eq 0 ] && grep -q "^Usage: $program \[OPTIONS\]" "$work/cli/out" && [ ! -s "$work/cli/err" ] ||
    fail "$program --help: status $status"
  run_in "$work/cli" "$prefix/bin/$program" --version
  [ "$status" -eq 0 ] && grep -qx "$program [0-9][0-9.]*" "$work/cli/out" ||
    fail "$program --version: status $status, $(cat "$work/cli/out")"
  run_in "$work/cli" "$prefix/bin/$program" --no-such-option
  [ "$status" -eq 2 ] && [ ! -s "$work/cli/out" ] &&
    [ "$(head -n1 "$work/cli/err")" = "$program: unknown option --no-such-option" ] &&
    [ "$(wc -l <"$work/cli/err")" -eq 2 ] || fail "$program --no-such-option: status $status"
done

echo "-- no console font file is opened"
fonts='v1\r\r+{shot a.png}\e\rv0\r\r+{shot b.png}\e\rv3\r\r+{shot c.png}\ex'
printf '%s' "$fonts" >"$work/fonts.script"
mkdir -p "$work/fonts"
(cd "$work/fonts" && strace -f -qq -e trace=open,openat,openat2 -o trace "$installed" \
  "$work/fonts.script" >out 2>err) || fail "under strace: status $?"
[ -s "$work/fonts/c.png" ] || fail "the font session drew nothing"
grep -q 'GAMMA1.MAP' "$work/fonts/trace" || fail "strace saw no file opened"
if grep -E 'consolefonts|\.psf' "$work/fonts/trace"; then fail "a console font file was opened"; fi

echo "-- the driver file missing: the message, then the library's, status 255"
mv "$prefix/share/zintavor/SUPERVGA.BGI" "$work/SUPERVGA.BGI.away"
run_in "$work/no-driver" "$installed" "$session"
[ "$status" -eq 255 ] || fail "without the driver: status $status"
grep -q "BGI Error: Graphics not initialized (use 'initgraph')" "$work/no-driver/out" ||
  fail "without the driver: no library message"
expected="zintavor-headless: driver file SUPERVGA.BGI not found in $work/no-driver, $XDG_DATA_HOME/zintavor"
expected+=", $XDG_DATA_DIRS/zintavor and $prefix/share/zintavor"
[ "$(head -n1 "$work/no-driver/err")" = "$expected" ] ||
  fail "without the driver, standard error said: $(cat "$work/no-driver/err")"
(cd "$work/no-driver" && "$installed" "$session" 2>&1 </dev/null | tr -d '\r' |
  grep -v '^$' | head -n2) >"$work/no-driver/both" || true
grep -q 'BGI Error' <(tail -n1 "$work/no-driver/both") || fail "the library's message came first"
mv "$work/SUPERVGA.BGI.away" "$prefix/share/zintavor/SUPERVGA.BGI"

echo "-- desktop entry, AppStream metadata, man pages, icon"
desktop-file-validate "$prefix/share/applications/zintavor.desktop"
# --no-net: the screenshots' addresses are checked for their form, not fetched.
appstreamcli validate --no-net --pedantic \
  "$prefix/share/metainfo/org.zintavor.zintavor.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
for page in zintavor zintavor-headless; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/$page.6.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done
python3 tools/make_icon.py "$built_headless" "$work/icons"
for size in 48 256; do
  cmp -s "$work/icons/zintavor-$size.png" "dist/icons/zintavor-$size.png" ||
    fail "dist/icons/zintavor-$size.png is not what tools/make_icon.py draws"
done

echo "-- the Debian package, unpacked and run from another folder"
rm -f "$build"/zintavor_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/zintavor_*_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libsdl2*libstdc++*|*libstdc++*libsdl2*) ;; *) fail "Depends: $depends" ;; esac
dpkg-deb -x "$deb" "$work/deb"
run_in "$work/from-deb" "$work/deb/usr/bin/zintavor-headless" "$session"
[ "$status" -eq 0 ] || fail "unpacked package: status $status: $(cat "$work/from-deb/err")"
same_as_reference "$work/from-deb" "unpacked package"

echo "-- lintian: no error, warning or note"
# Informational tags count too (--display-info); the package's own overrides are listed
# with their reasons in the README. Lintian warns that it runs as root: that line is dropped.
findings=$(lintian --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$findings" ] || fail "lintian on $(basename "$deb"):
$findings"
echo "$(basename "$deb"): Depends: $depends; lintian and appstreamcli validate clean"
