#!/usr/bin/env bash
# Builds the renderer's tests under ThreadSanitizer and runs them: the parallel renderer's
# workers, its scheduler and the pixels they share must show no data race.
# Usage: scripts/test.d/tsan.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-2}
build=build-tsan

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIN_TSAN=ON -DZIN_BENCH=OFF \
  -DZIN_SDL=OFF -DZIN_WERROR="${ZIN_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target render_tests -j "$jobs"

# ThreadSanitizer cannot map its shadow memory under the widest address randomisation of
# some kernels; without randomisation it always can.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "${run[@]}" ctest --test-dir "$build" -L render --output-on-failure --timeout 300 -j "$jobs"
