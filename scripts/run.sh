#!/usr/bin/env bash
# Builds everything and starts the desktop program.
#   --web   builds the page for browsers instead (ui/dist-web/) and serves it
#           on http://127.0.0.1:4173/ with the headers of its _headers file
#           (QELVA_WEB_PORT picks another port).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
# The page embeds the engine module, so the WebAssembly build comes first.
cmake --preset wasm >/dev/null
cmake --build --preset wasm

if [[ "${1:-}" == "--web" ]]; then
  cd ui
  npm run build:web
  exec node scripts/serve-web.mjs dist-web --port "${QELVA_WEB_PORT:-4173}"
fi
cmake --preset native >/dev/null
cmake --build --preset native

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo
  echo "Built build/bin/qelva-desktop and build/bin/qelva, but this machine has no"
  echo "display to open a window on. Run the tests instead: bash scripts/test.sh"
  echo "(the desktop tests start their own virtual display), or try the"
  echo "command-line program: build/bin/qelva --help"
  exit 0
fi
exec build/bin/qelva-desktop "$@"
