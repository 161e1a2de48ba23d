# Shared by scripts/test and scripts/run: make sure the Debian packages the build needs are here.
ZIN_PACKAGES=(
  cmake g++ make pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev
  console-data console-setup-linux
  xvfb xauth xdotool x11-utils
  python3
)

# The Windows build (scripts/build-windows): the posix-thread mingw-w64 compilers, zlib for
# them, dpkg-dev to unpack Debian's source packages of the other libraries, and 64-bit wine
# (wine64 alone runs 64-bit programs, no i386 architecture needed) to run the tests.
ZIN_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
  wine wine64
)

# zin_ensure_packages [PACKAGE...]: the given packages, by default ZIN_PACKAGES.
zin_ensure_packages() {
  local missing=()
  local p
  [ $# -gt 0 ] || set -- "${ZIN_PACKAGES[@]}"
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

zin_jobs() {
  nproc 2>/dev/null || echo 2
}
