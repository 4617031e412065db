#!/usr/bin/env bash
# The engine module's cost to the page: its size on disk and as served with
# Brotli, and the time initEngine takes to load it. Builds the module first
# when it is missing. Usage: bench/wasm-size-init.sh [module] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
module="${1:-build/wasm/qelva-engine.wasm}"
runs="${2:-15}"
if [[ ! -e "$module" ]]; then
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm --target qelva_engine_wasm >/dev/null
fi
[[ -d ui/node_modules ]] || (cd ui && npm ci --no-audit --no-fund >/dev/null)
# The timing runs from ui/, so a path relative to here must not reach it.
module="$(realpath "$module")"

raw=$(stat -c %s "$module")
brotli_size=$(brotli -c -q 11 "$module" | wc -c)
echo "module:            $module"
echo "raw size:          $raw B ($(( (raw + 1023) / 1024 )) KiB)"
echo "brotli size:       $brotli_size B ($(( (brotli_size + 1023) / 1024 )) KiB)"
(cd ui && node_modules/.bin/vite-node ../bench/wasm-init.ts "$(realpath "$module")" "$runs")
awk -v b="$brotli_size" -v r="$raw" 'BEGIN { printf "ratio brotli/raw:  %.3f (%.2fx smaller)\n", b / r, r / b }'
