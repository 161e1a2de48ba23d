# Shared by scripts/test and scripts/run: the Debian packages the build needs, and quiet steps
# that keep their output in a log under build/logs/ and print one line each.
#
# Add a package to the group that needs it, one group of packages a line: ZIN_RUN_PACKAGES
# for building and running the two programs (scripts/run), ZIN_TEST_PACKAGES for what only
# the tests use. A stage of scripts/test.d with packages of its own can source this file and
# call zin_ensure_packages PACKAGE...
ZIN_RUN_PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev zlib1g-dev libcli11-dev
  libhwy-dev
  console-data console-setup-linux
  python3
)
ZIN_TEST_PACKAGES=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils openbox
  dpkg-dev file
  strace
  desktop-file-utils appstream lintian
  man-db
)
ZIN_PACKAGES=("${ZIN_RUN_PACKAGES[@]}" "${ZIN_TEST_PACKAGES[@]}")

# The Windows build (scripts/build-windows): the posix-thread mingw-w64 compilers, zlib for
# them, dpkg-dev to unpack Debian's source packages of the other libraries, 64-bit wine
# (wine64 alone runs 64-bit programs, no i386 architecture needed) to run the tests, icoutils
# to make the programs' icon and read it back, and nsis for the installer.
ZIN_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
  wine wine64
  icoutils nsis
)

# The web version (scripts/build-web, scripts/test.d/web.sh): its compiler and the browser
# its tests drive; see zin_ensure_web_packages.
ZIN_WEB_PACKAGES=(emscripten chromium)
# The page's second browser, Firefox ESR (scripts/test.d/web.sh): where it cannot be
# installed its checks are reported as skipped, and the others still run.
ZIN_WEB_FIREFOX_PACKAGES=(firefox-esr)

ZIN_LOG_DIR=${ZIN_LOG_DIR:-build/logs}

zin_jobs() {
  echo "${ZIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# zin_step NAME COMMAND...: runs COMMAND with its output in $ZIN_LOG_DIR/NAME.log (NAME: one
# word, no slash) and prints
# one line: NAME, ok and the time taken (with the tests' summary line if it has one, or with
# ZIN_STEP_LAST_LINE=1 the output's last line), or FAILED and the end of the log. A failure
# ends the script.
zin_step() {
  local name=$1
  shift
  mkdir -p "$ZIN_LOG_DIR"
  local log="$ZIN_LOG_DIR/$name.log"
  local start=$SECONDS
  printf '%-40s ' "$name"
  if "$@" >"$log" 2>&1 </dev/null; then
    local summary
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
    if [ -z "$summary" ] && [ "${ZIN_STEP_LAST_LINE:-0}" = 1 ]; then
      summary=$(tail -n 1 "$log")
    fi
    echo "ok ($((SECONDS - start)) s)${summary:+, $summary}"
  else
    local status=$?
    echo "FAILED (status $status, $((SECONDS - start)) s); the end of $log:"
    tail -n 40 "$log" | sed 's/^/    /'
    exit 1
  fi
}

zin_missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

# Installs what is missing, never upgrading what is installed, and waits for another package
# manager to finish rather than failing. Not root: prints the one line to run, and stops.
zin_install_packages() {
  export DEBIAN_FRONTEND=noninteractive
  local apt=(apt-get -y -q --no-install-recommends --no-upgrade -o DPkg::Lock::Timeout=900)
  # The package lists are fetched only when the ones at hand do not have what is needed.
  if "${apt[@]}" install "$@"; then return 0; fi
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    if apt-get -q -o DPkg::Lock::Timeout=900 update; then break; fi
    [ "$try" -eq 10 ] && return 1
    echo "apt-get update failed (the lists may be locked); again in 30 s"
    sleep 30
  done
  "${apt[@]}" install "$@"
}

# zin_ensure_packages [PACKAGE...]: the given packages, by default ZIN_PACKAGES.
zin_ensure_packages() {
  [ $# -gt 0 ] || set -- "${ZIN_PACKAGES[@]}"
  local missing
  mapfile -t missing < <(zin_missing_packages "$@")
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
    exit 1
  fi
  echo "Installing the missing packages: ${missing[*]}"
  zin_step packages zin_install_packages "${missing[@]}"
}

# The web packages, and npm for the tests' puppeteer unless a node that brings its own npm
# is installed (Debian's npm conflicts with such a node).
zin_ensure_web_packages() {
  local packages=("${ZIN_WEB_PACKAGES[@]}")
  command -v npm >/dev/null 2>&1 || packages+=(npm)
  zin_ensure_packages "${packages[@]}"
}

# The aarch64 cross build (scripts/test.d/aarch64.sh): the cross compiler, qemu to run its
# tests, and the arm64 multiarch libraries, which need the arm64 architecture in dpkg.
ZIN_AARCH64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user
  libc6:arm64 libstdc++6:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libhwy-dev:arm64
  libpng-dev:arm64 zlib1g-dev:arm64
)

zin_ensure_aarch64_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The arm64 architecture is missing. Add it with:"
      echo "  sudo dpkg --add-architecture arm64 && sudo apt-get update"
      exit 1
    fi
    echo "Adding the arm64 architecture"
    dpkg --add-architecture arm64
    # The lists then lack arm64; zin_install_packages fetches them when an install misses.
  fi
  zin_ensure_packages "${ZIN_AARCH64_PACKAGES[@]}"
}
