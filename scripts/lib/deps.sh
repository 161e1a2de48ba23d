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

zin_ensure_packages() {
  local missing=()
  local p
  for p in "${ZIN_PACKAGES[@]}"; do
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

# The aarch64 cross build (scripts/test.d/aarch64.sh): the cross compiler, qemu to run its
# tests, and the arm64 multiarch libraries, which need the arm64 architecture in dpkg.
ZIN_AARCH64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user
  libc6:arm64 libstdc++6:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libhwy-dev:arm64 libqd-dev:arm64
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
    apt-get update -qq -o DPkg::Lock::Timeout=900
  fi
  local ZIN_PACKAGES=("${ZIN_AARCH64_PACKAGES[@]}")
  zin_ensure_packages
}
