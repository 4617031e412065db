#!/bin/sh
# Regenerates docs/captures/*.txt and engine/flows/tests/cases.json from the
# engine as it is now. Run it after a change of the flows or of the built-in
# device descriptions, and commit what changed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -f build/build.ninja ] || cmake --preset native >/dev/null
cmake --build build --target qelva_make_captures -j2
build/bin/qelva_make_captures write "$root"
