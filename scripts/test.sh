#!/usr/bin/env bash
# Builds everything and runs every test suite. Installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

echo "== engine as WebAssembly"
cmake --preset wasm >/dev/null
cmake --build --preset wasm

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

# Further suites (fuzzing, user interface, desktop end-to-end) each live in
# their own script, run in name order.
for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "== $(basename "$suite" .sh)"
  bash "$suite"
done
echo "all test suites passed"
