#!/usr/bin/env bash
# The desktop program in a real window: start-up failures, then the
# end-to-end suite through WebKitWebDriver on a virtual display, against the
# test build with the fixture page (and the product, when it is built).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

build=build
[[ -f $build/build.ninja ]] || cmake --preset native >/dev/null
cmake --build $build --target qelva-desktop-fixture -j2
fixture=$build/host/window/qelva-desktop-fixture
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

expect_startup_failure() {  # <expected message start> <args...>
  local want="$1"; shift
  local rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$fixture" "$@" >"$tmp/out" 2>&1 || rc=$?
  if [[ $rc -ne 101 ]] || ! grep -q "^$want" "$tmp/out"; then
    echo "FAIL: qelva-desktop $* ended with $rc:"; cat "$tmp/out"; exit 1
  fi
}
echo "start-up failures end with exit code 101"
expect_startup_failure "error while running the desktop app" --datadir "$tmp/data"
expect_startup_failure "qelva-desktop: cannot create folder" --datadir /dev/null/data
expect_startup_failure "qelva-desktop: unknown argument '--bogus'" --bogus

product=()
[[ -x $build/bin/qelva-desktop ]] && product=(--product "$build/bin/qelva-desktop")
xvfb-run -a -s "-screen 0 1280x900x24" \
  python3 host/window/tests/e2e/desktop_e2e.py --binary "$fixture" --screenshots $build/screenshots "${product[@]}" \
  2> >(grep -v "Can't connect to a11y bus" >&2)
