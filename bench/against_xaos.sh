#!/bin/bash
# The standard view at 1024 x 768 and 30000 iterations on one core: zintavor-headless against
# Debian's `xaos -render` (its periodicity check on) over the same region, whole runs timed
# alternately, medians printed with their ratio. Not a test: a figure to read.
#   bench/against_xaos.sh [BUILD] [RUNS]     (BUILD defaults to build, RUNS to 9)
# Needs xaos (apt-get install xaos) and taskset; the core is the last one this process may use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-9}
headless=$build/src/apps/zintavor-headless
command -v xaos >/dev/null || { echo "against_xaos: xaos is not installed (apt-get install xaos)" >&2; exit 2; }
[ -x "$headless" ] || { echo "against_xaos: no $headless: build first" >&2; exit 2; }
core=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/data/* "$work"/
# Mode 5 (1024 x 768), the standard view reset for it, 30000 iterations, one picture.
printf '%s' 'v5\rri30000\r\r{shot zintavor.png}\ex' >"$work/standard.script"
# The same region: the real axis from -1.76 to 0.8 (centre -0.48, 2.56 wide), 3 high.
cat >"$work/standard.xaf" <<'EOF'
(initstate)
(formula 'mandel)
(maxiter 30000)
(periodicity #t)
(view -0.48 0 2.56 3)
EOF

milliseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
cd "$work"
ours=() theirs=()
for ((k = 0; k < runs; ++k)); do
  ours+=("$(milliseconds taskset -c "$core" env ZINTAVOR_THREADS=1 "$headless" standard.script)")
  theirs+=("$(milliseconds taskset -c "$core" env QT_QPA_PLATFORM=offscreen xaos -render \
    standard.xaf -size 1024x768 -basename xaos -renderimage 256 -maxiter 30000)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
[ -s zintavor.png ] || { echo "against_xaos: zintavor-headless drew no picture" >&2; exit 1; }
echo "standard view 1024x768, 30000 iterations, one core ($core), medians of $runs whole runs:"
echo "  zintavor-headless $a ms, xaos -render $b ms: zintavor/xaos $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }') (goal <= 1)"
