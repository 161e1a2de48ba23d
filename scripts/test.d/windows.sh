#!/usr/bin/env bash
# The Windows build: cross-built with mingw-w64, tested under wine (unit tests, recorded
# sessions, shots byte for byte against the Linux build, the window under Xvfb) and
# packed as a zip, by scripts/build-windows. Bounded: the libraries it builds are cached
# between runs, so only the first run on a machine builds them.
# Usage: scripts/test.d/windows.sh [JOBS]; ZIN_WINDOWS_SECONDS overrides the bound (900).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-2}
timeout --kill-after=30 "${ZIN_WINDOWS_SECONDS:-900}" scripts/build-windows "$jobs"
