#!/usr/bin/env bash
# The device page alone in headless Chromium, drawn by its harness with
# factory documents of the built-in devices; screenshots land in build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
npx vite build --config tests/page/vite.config.ts
node --test tests/page/page.browser.mjs
