#!/usr/bin/env bash
# Runs the engine's flow frame as WebAssembly (clang-16, libc++) under Node's
# WASI: a nested coroutine flow with retries, a refusal and a dropped flow.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target qelva_frame_check
module=build/wasm/bin/qelva_frame_check
[[ -e "$module" ]] || module="$module.wasm"
node --no-warnings scripts/run-wasi.mjs "$module"
