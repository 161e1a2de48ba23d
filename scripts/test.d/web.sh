#!/usr/bin/env bash
# Builds the web version and checks it in headless Chromium and Firefox ESR against
# zintavor-headless: recorded sessions in the threaded and the single-threaded build, a session
# typed with key events, one replayed from a #play= link, a PNG saved with F12
# (tests/web/web_test.mjs). A browser that cannot be installed is reported as skipped.
# Usage: scripts/test.d/web.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
jobs=${1:-2}
headless=build/src/apps/zintavor-headless
if [ ! -x "$headless" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target zintavor-headless -j "$jobs"
fi

start=$(date +%s)
ZIN_JOBS=$jobs timeout 900 scripts/build-web
build_seconds=$(($(date +%s) - start))

# puppeteer-core as pinned in the lockfile, from the npm registry; it downloads no browser.
node_dir=build-web/node
mkdir -p "$node_dir"
if ! cmp -s tests/web/package-lock.json "$node_dir/package-lock.json" ||
  [ ! -d "$node_dir/node_modules/puppeteer-core" ]; then
  cp tests/web/package.json tests/web/package-lock.json "$node_dir/"
  (cd "$node_dir" && timeout 300 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

# Firefox ESR as Debian ships it. Installed when missing; if that fails (no root, no archive),
# its checks are skipped with the reason, never counted as passed.
if ! firefox_log=$( (zin_ensure_packages "${ZIN_WEB_FIREFOX_PACKAGES[@]}") 2>&1); then
  export ZIN_FIREFOX_MISSING="firefox-esr is not installed and could not be: $(tail -n1 <<<"$firefox_log")"
fi

# One server as a host should serve the page, one without the isolation headers.
logs=$(mktemp -d)
scripts/serve-web --port 0 >"$logs/isolated" 2>&1 &
isolated=$!
scripts/serve-web --port 0 --no-isolation >"$logs/plain" 2>&1 &
plain=$!
trap 'kill $isolated $plain 2>/dev/null; rm -rf "$logs"' EXIT
url_of() {
  local url=""
  for _ in $(seq 100); do
    url=$(head -n 1 "$1")
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { cat "$1" >&2; exit 1; }
  echo "$url"
}
url=$(url_of "$logs/isolated")
plain_url=$(url_of "$logs/plain")
start=$(date +%s)
timeout 900 node tests/web/web_test.mjs "$url" "$headless" data "$node_dir" "$plain_url"
echo "web: built in $build_seconds s, checked in $(($(date +%s) - start)) s"
[ -z "${ZIN_FIREFOX_MISSING:-}" ] || echo "web: firefox SKIPPED: $ZIN_FIREFOX_MISSING"
