#!/usr/bin/env bash
# Start-up time of qelva-desktop to its painted start screen, against a
# minimal WebKitGTK program that shows an empty page in a window.
#
# Each program runs alone on a fresh virtual display. "Painted" is the moment
# the screen first looks like the program's settled first screen: a reference
# is taken once after a long wait, and every run polls small copies of the
# screen until one is within a small distance of it. Polling costs the same for
# both programs, so the ratio on the last line is the figure to compare.
#
#   bench/desktop-startup.sh [runs]        (default 5; needs a built qelva-desktop)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${1:-5}"
product="${QELVA_DESKTOP:-$root/build/bin/qelva-desktop}"
[[ -x $product ]] || { echo "build qelva-desktop first (cmake --build --preset native)"; exit 1; }

tmp="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

empty="$tmp/desktop-startup-empty"
# shellcheck disable=SC2046
cc -O2 -o "$empty" bench/desktop-startup-empty.c $(pkg-config --cflags --libs webkit2gtk-4.1)

start_display() {
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.05
    done
    kill "$xvfb_pid"; xvfb_pid=""
  done
  echo "no virtual display"; exit 1
}
stop_display() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; }

snap() { import -window root -resize 64x48! "$1" 2>/dev/null; }

# One run: prints the milliseconds from start to the screen matching $reference.
# With no reference it waits 10 s and stores the settled screen as the reference.
run_once() {  # <reference or ""> <command...>
  local reference="$1"; shift
  start_display
  local data="$tmp/data"; rm -rf "$data"
  local t0; t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  app_pid=$!
  local ms=""
  if [[ -z $reference ]]; then
    sleep 10
    snap "$tmp/settled.ppm"
  else
    local deadline=$((t0 + 60000000000))
    while (( $(date +%s%N) < deadline )); do
      snap "$tmp/now.ppm" || continue
      local d; d=$(compare -metric RMSE "$tmp/now.ppm" "$reference" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
      if [[ -n $d ]] && awk -v d="$d" 'BEGIN { exit !(d < 0.02) }'; then
        ms=$(( ($(date +%s%N) - t0) / 1000000 ))
        break
      fi
    done
  fi
  kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; app_pid=""
  stop_display
  [[ -z $reference ]] || { [[ -n $ms ]] || { echo "never painted: $*" >&2; return 1; }; echo "$ms"; }
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }

desktop=("$product" --datadir "$tmp/data")
# Each program's settled screen, once.
run_once "" "${desktop[@]}"; cp "$tmp/settled.ppm" "$tmp/ref-desktop.ppm"
run_once "" "$empty"; cp "$tmp/settled.ppm" "$tmp/ref-empty.ppm"

# The runs alternate, and so does which program goes first in a round, so
# that a change in the machine's load falls on both alike.
desktop_times=() empty_times=()
for i in $(seq "$runs"); do
  for who in $( ((i % 2)) && echo "desktop empty" || echo "empty desktop"); do
    if [[ $who == desktop ]]; then
      ms=$(run_once "$tmp/ref-desktop.ppm" "${desktop[@]}")
      desktop_times+=("$ms")
    else
      ms=$(run_once "$tmp/ref-empty.ppm" "$empty")
      empty_times+=("$ms")
    fi
  done
done
desktop_ms=$(printf '%s\n' "${desktop_times[@]}" | median)
empty_ms=$(printf '%s\n' "${empty_times[@]}" | median)
echo "qelva-desktop: ${desktop_times[*]} ms" >&2
echo "empty-webkit: ${empty_times[*]} ms" >&2
echo "qelva-desktop ${desktop_ms} ms, empty WebKitGTK window ${empty_ms} ms"
awk -v a="$desktop_ms" -v b="$empty_ms" 'BEGIN { printf "ratio %.2f\n", a / b }'
