#!/usr/bin/env bash
# The page's tests in headless Chromium: installs the DevTools client from the lock file
# (npm ci), then plays the built page (scripts/web builds it into build-web/).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ ! -d "$here/node_modules/puppeteer-core" ]] || [[ "$here/package-lock.json" -nt "$here/node_modules" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/run.js" "$@"
