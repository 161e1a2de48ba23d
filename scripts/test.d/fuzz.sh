#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, and
# coverage in the libraries they test) and runs each for a bounded time: the map reader,
# the driver-table parser, the script reader, typed lines through the console and the PNG
# reader as a saved picture is opened.
# Usage: scripts/test.d/fuzz.sh [JOBS]; ZIN_FUZZ_SECONDS overrides the run time of each (25);
# ZIN_FUZZ_TARGETS names a subset. JOBS targets run at a time.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-2}
seconds=${ZIN_FUZZ_SECONDS:-25}
targets=${ZIN_FUZZ_TARGETS:-map_reader driver_table script typed_line png_session}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DZIN_FUZZ=ON -DZIN_SANITIZE=ON -DZIN_BENCH=OFF -DZIN_SDL=OFF \
  -DZIN_WERROR="${ZIN_WERROR:-OFF}" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $(printf '%s_fuzz ' $targets) -j "$jobs"

mkdir -p "$build/artifacts"

# One target's run; its status goes to its own file, so the runs can share the cores.
fuzz_one() {
  local target=$1 corpus="$build/corpus/$1" seeds status=0
  # Each corpus grows from our own files and seeds and is kept between runs of this build.
  mkdir -p "$corpus"
  case $target in
    map_reader) seeds=(data/*.MAP fuzz/seeds/*.map) ;;
    *) seeds=(fuzz/seeds/"$target"/*) ;;
  esac
  cp -n "${seeds[@]}" "$corpus"/ 2>/dev/null || true  # -n: seeds already there stay
  "$build/fuzz/${target}_fuzz" "$corpus" \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/${target}-" -print_final_stats=1 \
    >"$build/${target}_fuzz.log" 2>&1 || status=$?
  echo "$status" >"$build/${target}_fuzz.status"
}

# As many targets at a time as there are jobs: each fuzzer is one process on one core.
running=0
for target in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=0
for target in $targets; do
  log="$build/${target}_fuzz.log"
  status=$(cat "$build/${target}_fuzz.status" 2>/dev/null || echo 1)
  echo "-- ${target}_fuzz"
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' \
    "$log" || true
  echo "corpus: $(find "$build/corpus/$target" -type f | wc -l) inputs"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "${target}_fuzz failed (status $status); reproducer in $build/artifacts/" >&2
    failed=1
  fi
done
exit "$failed"
