#!/usr/bin/env bash
# The whole application in headless Chromium: the shipped build with a host
# double whose line is answered by the engine's simulator of each capture,
# and the test build whose demo list holds the captures. Needs the engine
# module (build/wasm); screenshots land in build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
npm run build
npx vite build --mode demos
node --test tests/browser/app.mjs
