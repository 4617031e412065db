#!/usr/bin/env bash
# Builds the page as shipped and checks its start screen in headless Chromium;
# screenshots land in build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
# Until the engine binding is part of the checkout, the page is built with a
# stand-in for the catalogue operations the start screen needs.
[[ -e src/engine/index.ts ]] || export QELVA_ENGINE_STAND_IN=1
npm run build
node tests/browser/start-screen.mjs
