#!/usr/bin/env bash
# Builds everything and runs every test suite. Installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

started=$SECONDS
section_start=$SECONDS
# Each part's time, so that the slow ones are plain to see.
section() {
  local now=$SECONDS
  ((now > started)) && echo "   ($((now - section_start)) s)"
  section_start=$now
  echo "== $1"
}

section "packages"
bash scripts/install-deps.sh

section "engine as WebAssembly"
cmake --preset wasm >/dev/null
cmake --build --preset wasm

# The page (which holds the engine module) is type-checked and built once
# here, before the desktop program packs it; the suites below use this build
# instead of making their own.
section "the page"
(cd ui && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; } && npm run build)
export QELVA_PAGE_BUILT=1

section "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

section "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

# Further suites (fuzzing, user interface, desktop end-to-end) each live in
# their own script, run in name order.
for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  section "$(basename "$suite" .sh)"
  bash "$suite"
done
section "done"
echo "all test suites passed in $((SECONDS - started)) s"
