#!/usr/bin/env bash
# User interface unit tests (Vitest) and type check; scripts/install-deps.sh has run npm ci when needed.
set -euo pipefail
cd "$(dirname "$0")/../../ui" && npx tsc --noEmit && npx vitest run
