#!/usr/bin/env bash
# The product with its real interface against simulated devices: connect,
# edit, review, save the backup through the native save dialog (operated with
# xdotool) and write, diagnostics and a restart, through WebKitWebDriver on a
# virtual display. Screenshots go to build/screenshots/desktop-*.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

build=build
[[ -f $build/build.ninja ]] || cmake --preset native >/dev/null
cmake --build $build --target qelva qelva-desktop -j2
timeout 600 xvfb-run -a -s "-screen 0 1280x900x24" \
  python3 host/window/tests/e2e/product_e2e.py \
    --product $build/bin/qelva-desktop --qelva $build/bin/qelva \
    --captures docs/captures --descriptions engine/devices --screenshots $build/screenshots \
  2> >(grep -v "Can't connect to a11y bus" >&2)
