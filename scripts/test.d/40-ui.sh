#!/usr/bin/env bash
# User interface: type check and unit tests (Vitest). scripts/install-deps.sh keeps node_modules current.
# QELVA_PAGE_BUILT (set by scripts/test.sh): this run has type-checked and built the page already.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
[[ -n ${QELVA_PAGE_BUILT:-} ]] || npx tsc --noEmit
npx vitest run
