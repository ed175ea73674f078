#!/usr/bin/env bash
# The page's tests in headless Chromium: installs the DevTools client from the lock file
# (npm ci), then plays the built page (scripts/web builds it into build-web/).
#   tests/web/run.sh [BUILD_DIR]          the tests
#   tests/web/run.sh --bench [BUILD_DIR]  the page's benchmark figures, one JSON line
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ ! -d "$here/node_modules/puppeteer-core" ]] || [[ "$here/package-lock.json" -nt "$here/node_modules" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
if [[ "${1:-}" == --bench ]]; then
  shift
  exec node "$here/bench.js" "$@"
fi
exec node "$here/run.js" "$@"
