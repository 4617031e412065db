#!/usr/bin/env bash
# Every benchmark once in its quickest mode: each must run to its last line,
# the ratio, which is printed and not judged (timings on a shared machine say
# nothing); a benchmark that no longer runs fails here. Needs the native and
# WebAssembly builds and the built page (scripts/test.sh makes them first).
set -euo pipefail
cd "$(dirname "$0")/../.."
export QELVA_BENCH_QUICK=1

# Each benchmark with the arguments of its quickest run.
benchmarks=(
  "engine.sh 1"
  "description-lines.sh 1"
  "wasm-size-init.sh build/wasm/qelva-engine.wasm 1"
  "line-cli.sh 1"
  "apply-cli.sh 1"
  "line-desktop.sh 1"
  "desktop-startup.sh 1"
  "desktop-soak.sh 20"
  "lighthouse-web.sh desktop 1"
)
failed=()
for entry in "${benchmarks[@]}"; do
  read -r -a run <<<"$entry"
  started=$SECONDS
  if out=$(bash "bench/${run[0]}" "${run[@]:1}" 2>&1); then
    echo "${run[0]}: $(tail -n 1 <<<"$out") ($((SECONDS - started)) s)"
  else
    echo "${run[0]} failed:"
    tail -n 20 <<<"$out" | sed 's/^/  /'
    failed+=("${run[0]}")
  fi
done
((${#failed[@]} == 0)) || { echo "benchmarks that no longer run: ${failed[*]}"; exit 1; }
