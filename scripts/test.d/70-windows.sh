#!/usr/bin/env bash
# The Windows programs, cross-built with mingw-w64 (preset windows) and run
# under Wine: the engine's and the command line's unit tests through ctest
# (Wine is the build's emulator), then qelva.exe identifying, reading,
# writing and applying through COM ports that lead to `qelva sim` of the
# Linux build (cli/tests/windows_program_test.py says what Wine cannot show).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

# The simulators are the Linux program's; scripts/test.sh has built it.
if [[ ! -x build/bin/qelva ]]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target qelva
fi
python3 cli/tests/windows_program_test.py --qelva-exe build/windows/bin/qelva.exe --sim build/bin/qelva \
  --wine cmake/windows/wine.sh --prefix build/windows/wine --source .
