#!/usr/bin/env bash
# The page for browsers in headless Chromium: its build (ui/dist-web/) served
# with its _headers, Web Serial bridged to `qelva sim --pace`, the offline copy,
# and a second build with another identifier as the newer build the page is
# offered. Needs build/bin/qelva and the engine module (build/wasm);
# screenshots land in build/screenshots/web-*.png.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
# scripts/test.sh has type-checked the sources already.
if [[ -n ${QELVA_PAGE_BUILT:-} ]]; then npx vite build --mode web; else npm run build:web; fi
export QELVA_NEXT_BUILD_ID=next-build
QELVA_BUILD_ID="$QELVA_NEXT_BUILD_ID" npx vite build --mode web --outDir ../build/web-next --emptyOutDir --logLevel warn
node --test tests/browser/web.mjs
