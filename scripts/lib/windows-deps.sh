#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links (SDL2, libpng, Highway, googletest) from
# Debian's
# source packages, with the toolchain in cmake/, into a cache folder named after their
# versions, the compiler's and this script's; a later run with the same versions builds
# nothing. zlib comes ready-made from libz-mingw-w64-dev.
# Usage: scripts/lib/windows-deps.sh [JOBS]. Prints the libraries' prefix as its last line;
# the build's log goes to the cache folder. ZIN_WINDOWS_CACHE overrides the cache's place
# (default ${XDG_CACHE_HOME:-~/.cache}/zintavor/windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-2}
cache=${ZIN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zintavor/windows}
cache=$(realpath -m "$cache")
toolchain=$root/cmake/x86_64-w64-mingw32.cmake
sources=(libsdl2 libpng1.6 highway googletest)

# A private apt setup with the deb-src twins of the machine's own Debian entries, so the
# sources come from the archive the machine uses and the system's apt is left untouched.
apt_dir=$cache/apt
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    # deb822 stanzas whose URIs are a Debian archive, turned into deb-src.
    awk -v RS= -v ORS='\n\n' '/URIs:[^\n]*debian/ && /Types:[^\n]*deb/' "$f" |
      sed -E 's/^Types:.*/Types: deb-src/'
  done
} >"$apt_dir/parts/debian-src.sources"
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+(.*debian.*)$/deb-src \1/p' "$f"
  done
} >"$apt_dir/parts/debian-src.list"
[ -s "$apt_dir/parts/debian-src.list" ] || rm -f "$apt_dir/parts/debian-src.list"
[ -s "$apt_dir/parts/debian-src.sources" ] || rm -f "$apt_dir/parts/debian-src.sources"
cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_dir/parts";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "root";
EOF
export APT_CONFIG=$apt_dir/apt.conf

log=$cache/build.log
mkdir -p "$cache"
: >"$log"
step() { echo "windows deps: $*" >&2; }
fail() {
  tail -n 40 "$log" >&2
  echo "windows deps: $* (log: $log)" >&2
  exit 1
}

# The source index is refreshed at most once a day.
stamp=$apt_dir/lists/.updated
if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
  step "reading the source index"
  apt-get update -o APT::Update::Error-Mode=any >>"$log" 2>&1 || fail "apt-get update failed"
  touch "$stamp"
fi

# Candidate versions, newest first: the archive's index may name a version its pool no
# longer (or not yet) holds, so each is tried in turn.
versions_of() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n "s/^Version: //p" | sort -u -r -V
}

# The Linux build's version of each library (its -dev package's source) comes first, so that
# both builds link the same code; another is used only when the archive lacks it, and said.
declare -A linux_dev=([libsdl2]=libsdl2-dev [libpng1.6]=libpng-dev [highway]=libhwy-dev
  [googletest]=libgtest-dev)
linux_version_of() {
  dpkg-query -W -f='${source:Version}\n' "${linux_dev[$1]}" 2>/dev/null | head -n1
}

declare -A version
for s in "${sources[@]}"; do
  mapfile -t candidates < <(versions_of "$s")
  [ ${#candidates[@]} -gt 0 ] || fail "no source package $s in the archive"
  wanted=$(linux_version_of "$s")
  if [ -n "$wanted" ]; then
    ordered=("$wanted")
    for v in "${candidates[@]}"; do [ "$v" = "$wanted" ] || ordered+=("$v"); done
    candidates=("${ordered[@]}")
  fi
  version[$s]=${candidates[*]}
done

compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo none)
# This script and the toolchain's compiler and linking lines shape the libraries; wine's
# settings there do not.
script_sum=$( (cat "$0" && grep -E '^set\((CMAKE_SYSTEM|CMAKE_[A-Z]+_COMPILER|CMAKE_[A-Z]+_LINKER|ZLIB)' \
  "$toolchain") | sha256sum | cut -c1-12)
key_of() {
  echo "sdl2-$1_png-$2_hwy-$3_gtest-$4_gcc-${compiler}_${script_sum}" | tr -c 'A-Za-z0-9._\n-' '_'
}

# The libraries' CMake files name the folder they were built in: one that has been moved
# since is built again.
cached() {
  [ -f "$1/.complete" ] && [ "$(cat "$1/.complete")" = "$1" ]
}
first() { echo "${version[$1]%% *}"; }
prefix=$cache/$(key_of "$(first libsdl2)" "$(first libpng1.6)" "$(first highway)" \
  "$(first googletest)")
if cached "$prefix"; then
  step "cached in $prefix"
  echo "$prefix"
  exit 0
fi

src=$cache/src
mkdir -p "$src"
declare -A tree
for s in "${sources[@]}"; do
  read -r -a candidates <<<"${version[$s]}"
  got=
  for v in "${candidates[@]}"; do
    dir=$(find "$src" -maxdepth 3 -name ".from-$s-$v" -printf '%h\n' 2>/dev/null | head -n1)
    if [ -z "$dir" ]; then
      step "fetching $s $v"
      work=$src/$s-$v
      rm -rf "$work"
      mkdir -p "$work"
      if ! (cd "$work" && apt-get source -q "$s=$v") >>"$log" 2>&1; then
        rm -rf "$work"
        continue
      fi
      dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
      [ -n "$dir" ] || fail "apt-get source $s=$v unpacked nothing"
      touch "$dir/.from-$s-$v"
    fi
    tree[$s]=$dir
    got=$v
    break
  done
  [ -n "$got" ] || fail "none of the versions of $s (${version[$s]}) could be fetched"
  wanted=$(linux_version_of "$s")
  if [ -n "$wanted" ] && [ "$got" != "$wanted" ]; then
    step "$s: the Linux build's $wanted could not be fetched; using $got"
  fi
  version[$s]=$got
done

prefix=$cache/$(key_of "${version[libsdl2]}" "${version[libpng1.6]}" "${version[highway]}" \
  "${version[googletest]}")
if cached "$prefix"; then
  step "cached in $prefix"
  echo "$prefix"
  exit 0
fi
rm -rf "$prefix" "$cache/build"
mkdir -p "$prefix"

build() {
  local name=$1 dir=$2
  shift 2
  step "building $name"
  local start=$SECONDS
  cmake -S "$dir" -B "$cache/build/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DZIN_WINDOWS_DEPS="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >>"$log" 2>&1 || fail "configuring $name failed"
  cmake --build "$cache/build/$name" -j "$jobs" >>"$log" 2>&1 || fail "building $name failed"
  cmake --install "$cache/build/$name" >>"$log" 2>&1 || fail "installing $name failed"
  step "built $name in $((SECONDS - start)) s"
}

# SDL2 as a DLL (it ships beside the programs), with the subsystems the window uses.
build sdl2 "${tree[libsdl2]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF
build libpng "${tree[libpng1.6]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
  -DZLIB_USE_STATIC_LIBS=ON
# Highway (the kernel's SIMD) as a static library, found through its pkg-config file.
build highway "${tree[highway]}" -DBUILD_SHARED_LIBS=OFF -DHWY_ENABLE_TESTS=OFF \
  -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF
build googletest "${tree[googletest]}" -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=ON

# Licences that travel with SDL2.dll in the Windows zip.
mkdir -p "$prefix/share/licenses"
for s in libsdl2 libpng1.6 highway; do
  cp "${tree[$s]}/debian/copyright" "$prefix/share/licenses/$s.copyright"
done
rm -rf "$cache/build"
echo "$prefix" >"$prefix/.complete"
echo "$prefix"
