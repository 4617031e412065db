#!/usr/bin/env bash
# Start-up time of qelva-desktop to its painted start screen, against a
# minimal WebKitGTK program that shows an empty page in a window.
#
# Each program runs alone on a fresh virtual display. "Painted" is the moment
# the screen first looks like the program's settled first screen: a reference
# is taken once, when the screen has stopped changing for a while (however
# long a loaded machine takes to get there), and every run polls small copies
# of the screen until one is within a small distance of it. A run that misses
# it (the machine stalled past its deadline) is run again, not given up.
# Polling costs the same for both programs, so the ratio on the last line is
# the figure to compare.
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

distance() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
below() { [[ -n $1 ]] && awk -v d="$1" -v limit="$2" 'BEGIN { exit !(d < limit) }'; }

# The settled screen: a copy that the next ones stay alike for $quiet_s
# seconds, and that is not the empty display (the window not mapped yet).
settle() {  # <output>
  local quiet_s=3 deadline=$(( $(date +%s) + 300 )) since="" d
  snap "$tmp/blank.ppm"
  snap "$tmp/last.ppm"
  while (( $(date +%s) < deadline )); do
    sleep 0.25
    snap "$tmp/now.ppm" || continue
    d=$(distance "$tmp/now.ppm" "$tmp/last.ppm")
    if below "$d" 0.002 && ! below "$(distance "$tmp/now.ppm" "$tmp/blank.ppm")" 0.002; then
      [[ -n $since ]] || since=$(date +%s)
      if (( $(date +%s) - since >= quiet_s )); then cp "$tmp/now.ppm" "$1"; return 0; fi
    else
      since=""
    fi
    cp "$tmp/now.ppm" "$tmp/last.ppm"
  done
  echo "the screen never settled in 300 s" >&2
  return 1
}

# One run: prints the milliseconds from start to the screen matching
# $reference, or nothing when the deadline passed. With no reference it waits
# for the screen to settle and stores it as the reference.
run_once() {  # <reference or ""> <command...>
  local reference="$1"; shift
  start_display
  local data="$tmp/data"; rm -rf "$data"
  local t0; t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  app_pid=$!
  local ms="" rc=0
  if [[ -z $reference ]]; then
    settle "$tmp/settled.ppm" || rc=1
  else
    local deadline=$((t0 + 120000000000))
    while (( $(date +%s%N) < deadline )); do
      snap "$tmp/now.ppm" || continue
      if below "$(distance "$tmp/now.ppm" "$reference")" 0.02; then
        ms=$(( ($(date +%s%N) - t0) / 1000000 ))
        break
      fi
    done
  fi
  kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; app_pid=""
  stop_display
  [[ -z $ms ]] || echo "$ms"
  return "$rc"
}

# A timed run, repeated while it misses its reference.
timed_run() {  # <reference> <command...>
  local ms attempt
  for attempt in 1 2 3; do
    ms=$(run_once "$@")
    [[ -z $ms ]] || { echo "$ms"; return 0; }
    echo "no match with the settled screen within 120 s (attempt $attempt), running again: ${*:2}" >&2
  done
  echo "never painted its settled screen in three attempts: ${*:2}" >&2
  return 1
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
      ms=$(timed_run "$tmp/ref-desktop.ppm" "${desktop[@]}")
      desktop_times+=("$ms")
    else
      ms=$(timed_run "$tmp/ref-empty.ppm" "$empty")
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
