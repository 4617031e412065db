#!/usr/bin/env bash
# Builds everything and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native
cmake --preset wasm >/dev/null
cmake --build --preset wasm

echo
echo "Built. The command-line program is build/bin/qelva (once it exists); the"
echo "desktop program follows. Run the tests with: bash scripts/test.sh"
