#!/usr/bin/env bash
# wine.sh PREFIX PROGRAM [ARGUMENTS...]: runs one Windows program under Wine,
# headless (console programs need no display), in the Wine prefix PREFIX,
# which is made on first use. The cross build's emulator for its tests, with
# the prefix in the build folder.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all WINEARCH=win64
# No display, and no offer to install Mono or Gecko into the prefix.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  # Two test programs starting at once would both make the prefix.
  exec 9>"$WINEPREFIX/.making"
  flock 9
  [[ -f "$WINEPREFIX/system.reg" ]] || wineboot -i >/dev/null 2>&1
  flock -u 9
  exec 9>&-
fi
exec wine "$@"
