#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, and
# coverage in the libraries they test) and runs the map reader for a bounded time.
# Usage: scripts/test.d/fuzz.sh [JOBS]; ZIN_FUZZ_SECONDS overrides the run time (45).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-2}
seconds=${ZIN_FUZZ_SECONDS:-45}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DZIN_FUZZ=ON -DZIN_SANITIZE=ON -DZIN_BENCH=OFF -DZIN_SDL=OFF >/dev/null
cmake --build "$build" --target map_reader_fuzz -j "$jobs"

# The corpus grows from our own palettes and seeds and is kept between runs of this build.
corpus="$build/corpus/map_reader"
mkdir -p "$corpus" "$build/artifacts"
cp -n data/*.MAP fuzz/seeds/* "$corpus"/ 2>/dev/null || true
log="$build/map_reader_fuzz.log"
status=0
"$build/fuzz/map_reader_fuzz" "$corpus" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' \
  "$log" || true
echo "corpus: $(find "$corpus" -type f | wc -l) inputs"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "map_reader_fuzz failed (status $status); reproducer in $build/artifacts/" >&2
  exit 1
fi
