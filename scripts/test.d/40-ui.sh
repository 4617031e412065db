#!/usr/bin/env bash
# User interface: type check and unit tests (Vitest). scripts/install-deps.sh keeps node_modules current.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund
npx tsc --noEmit && npx vitest run
