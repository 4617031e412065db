#!/usr/bin/env bash
# Builds the page as shipped and checks its start screen in headless Chromium;
# screenshots land in build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npm run build
node tests/browser/start-screen.mjs
