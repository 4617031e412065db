#!/usr/bin/env bash
# Line efficiency of the command-line path: `qelva read` against a paced
# simulator of each built-in device, measured against the least time the same
# exchanges and pauses take on the line (target: ratio at most 1.05).
#
#   bench/line-cli.sh [runs]        (default 7; needs a built qelva)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qelva="${QELVA:-$root/build/bin/qelva}"
[[ -x $qelva ]] || { echo "build qelva first (cmake --build --preset native)"; exit 1; }
exec python3 "$root/bench/line/cli_bench.py" --qelva "$qelva" --captures "$root/docs/captures" --runs "${1:-7}"
