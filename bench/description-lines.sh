#!/usr/bin/env bash
# The strict description reader on a description of about 160 KB written on
# one line, against the same content on many lines (build/bin/
# qelva_description_bench): the last line is the ratio one line / many lines,
# about 1 when the reader tracks line and column as it goes.
#
#   bench/description-lines.sh [runs]        (default 21)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native --target qelva_description_bench >/dev/null
build/bin/qelva_description_bench engine/devices/ve3114.json "${1:-21}"
