#!/usr/bin/env bash
# The review dialog and the diagnostics tab in headless Chromium with scripted
# engine flows (served by Vite's development server, no build needed);
# screenshots land in build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
node --test tests/browser/review-live.mjs
