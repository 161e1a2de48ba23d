#!/usr/bin/env bash
# Cross-builds for aarch64 Linux and runs the tests under qemu-aarch64: the kernel and the
# renderers, the platform, graphics, and the recorded sessions of the headless program.
# No window (SDL) and no benchmarks: timings under an emulator measure the emulator.
# Usage: scripts/test.d/aarch64.sh [JOBS]; ZIN_AARCH64_SECONDS bounds the test run (900).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-2}
seconds=${ZIN_AARCH64_SECONDS:-900}
build=build-aarch64
. scripts/lib/deps.sh
zin_ensure_aarch64_packages

start=$SECONDS
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIN_SDL=OFF -DZIN_BENCH=OFF \
  -DZIN_WERROR="${ZIN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
built=$((SECONDS - start))

# ctest runs every test through the toolchain's emulator (qemu-aarch64 -L /).
start=$SECONDS
status=0
timeout --kill-after=10 "$seconds" \
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" || status=$?
ran=$((SECONDS - start))
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "aarch64: the tests under qemu took longer than $seconds s" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "aarch64: tests failed under qemu-aarch64 (build $built s, tests $ran s)" >&2
  exit 1
fi
echo "aarch64: all tests passed under qemu-aarch64 (build $built s, tests $ran s)"
