#!/usr/bin/env bash
# The whole application in headless Chromium: the shipped build with a host
# double whose line is answered by the engine's simulator of each capture,
# and the test build whose demo list holds the captures; then what keeps a
# technician from tripping on the page (app-guards.mjs), and the records a
# technician hands over (app-records.mjs: printed to PDF and turned into PNG
# pages with pdftoppm, and compared with the command line's). Needs the engine
# module (build/wasm) and the native `qelva` (build/bin); screenshots land in
# build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
[[ -n ${QELVA_PAGE_BUILT:-} ]] || npm run build  # scripts/test.sh built it already
npx vite build --mode demos
node --test --test-concurrency=1 tests/browser/app.mjs tests/browser/app-guards.mjs tests/browser/app-records.mjs
