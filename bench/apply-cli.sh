#!/usr/bin/env bash
# Line efficiency of `qelva apply`: a changed configuration file put onto a
# paced simulator of each built-in device (read, plan, backup, write, settle,
# verify), measured against the least time the same exchanges, pauses and
# settle times take on the line (target: ratio at most 1.05).
#
#   bench/apply-cli.sh [runs]       (default 5; needs a built qelva)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qelva="${QELVA:-$root/build/bin/qelva}"
[[ -x $qelva ]] || { echo "build qelva first (cmake --build --preset native)"; exit 1; }
exec python3 "$root/bench/line/apply_bench.py" --qelva "$qelva" --captures "$root/docs/captures" --runs "${1:-5}"
