#!/usr/bin/env bash
# Lighthouse (the version pinned in ui/package.json) with Debian's Chromium
# against the page for browsers, served from ui/dist-web/ with its _headers as
# a web host serves it. Prints the scores against their targets (performance
# and accessibility at least 95, best practices 100), the audits that still
# fail, and last the lowest score's ratio to its target (at least 1 passes).
#
#   bench/lighthouse-web.sh [mobile|desktop] [runs]   (defaults: desktop, as technicians
#                                                      use laptops; 3 runs, the median reported)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root/ui"
[[ -d node_modules ]] || npm ci --no-audit --no-fund >/dev/null
if [[ ! -e "$root/build/wasm/qelva-engine.wasm" ]]; then
  (cd "$root" && cmake --preset wasm >/dev/null && cmake --build --preset wasm >/dev/null)
fi
npm run build:web >/dev/null
exec node "$root/bench/lighthouse-web.mjs" "${1:-desktop}" "${2:-3}"
