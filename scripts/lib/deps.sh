# Shared by scripts/test and scripts/run: make sure the Debian packages the build needs are here.
ZIN_PACKAGES=(
  cmake g++ make pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev
  console-data console-setup-linux
  xvfb xauth xdotool x11-utils
  python3
  emscripten chromium
)

zin_ensure_packages() {
  local missing=()
  local p
  for p in "${ZIN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  # The web tests' puppeteer comes with npm (Debian's npm, or the one bundled with a newer node).
  command -v npm >/dev/null 2>&1 || missing+=(npm)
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
