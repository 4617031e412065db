#!/usr/bin/env bash
# Builds the page as shipped and checks its start screen in headless Chromium;
# screenshots land in build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -n ${QELVA_PAGE_BUILT:-} ]] || npm run build  # scripts/test.sh built it already
node tests/browser/start-screen.mjs
