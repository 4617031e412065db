#!/usr/bin/env bash
# Memory and stability of qelva-desktop polling live values: the real program
# on a virtual display, driven through WebKitWebDriver, connected to a
# simulated device that answers at line speed, left on the diagnostics tab.
# Prints the growth of the host's and the web process's resident memory after
# the first minute (target < 5 %) and the share of missed one-second readings
# (target < 1 %); the last line is the worst of the three against its target.
#
#   bench/desktop-soak.sh [seconds] [capture]   (default 600, docs/captures/ve3114.txt;
#                                               needs a built qelva-desktop and qelva)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-600}"
capture="${2:-docs/captures/ve3114.txt}"
product="${QELVA_DESKTOP:-$root/build/bin/qelva-desktop}"
qelva="${QELVA_CLI:-$root/build/bin/qelva}"
[[ -x $product && -x $qelva ]] || { echo "build qelva-desktop and qelva first (cmake --build --preset native)"; exit 1; }
command -v WebKitWebDriver >/dev/null || { echo "WebKitWebDriver is missing (webkit2gtk-driver)"; exit 1; }

xvfb-run -a -s "-screen 0 1280x900x24" \
  python3 bench/desktop_soak.py --product "$product" --qelva "$qelva" --capture "$capture" --seconds "$seconds" \
  2> >(grep --line-buffered -v "Can't connect to a11y bus" >&2)
