#!/usr/bin/env bash
# Line efficiency of the desktop path: the read a connect runs, through the
# page's link, the command channel and the host's link commands of the real
# qelva-desktop against a paced simulator of each built-in device, measured by
# the page's own record of the flow against the least time the same exchanges
# and pauses take on the line (target: ratio at most 1.15). Runs on a fresh
# virtual display.
#
#   bench/line-desktop.sh [runs]    (default 7; needs built qelva and qelva-desktop)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
product="${QELVA_DESKTOP:-$root/build/bin/qelva-desktop}"
qelva="${QELVA:-$root/build/bin/qelva}"
[[ -x $product && -x $qelva ]] || { echo "build qelva and qelva-desktop first (cmake --build --preset native)"; exit 1; }

xvfb_pid=""
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xdpyinfo >/dev/null 2>&1 && break
  kill "$xvfb_pid"; xvfb_pid=""
done
[[ -n $xvfb_pid ]] || { echo "no virtual display"; exit 1; }

python3 "$root/bench/line/desktop_bench.py" --product "$product" --qelva "$qelva" \
  --captures "$root/docs/captures" --runs "${1:-7}"
