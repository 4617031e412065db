#!/usr/bin/env bash
# Installs every Debian and npm package the project needs on a fresh Debian 12
# machine. Safe to run again: apt-get skips what is installed, npm ci is
# skipped while ui/node_modules matches ui/package-lock.json.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  # native build and tests
  build-essential g++ cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev
  # engine for WebAssembly, libFuzzer
  clang-16 lld-16 wasi-libc libc++-16-dev-wasm32 libc++abi-16-dev-wasm32
  llvm-16 libclang-rt-16-dev-wasm32 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev binaryen
  # desktop host
  libwebkit2gtk-4.1-dev libudev-dev libcurl4-openssl-dev libsodium-dev
  libbrotli-dev brotli
  # tests: display, web driver, native dialogs, Modbus master, signatures, TLS, browser
  xvfb xauth webkit2gtk-driver xdotool mbpoll minisign openssl python3
  python3-jsonschema chromium fonts-noto-core imagemagick
  # tests: printed reports and records as PNG pages (pdftoppm)
  poppler-utils
  # Windows build: cross compiler (posix threads), Wine for its tests, MSI tools
  g++-mingw-w64-x86-64-posix wine64 wine msitools wixl
)
# The machine image may bring its own Node.js; Debian's is taken only when none is there.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ -f "$root/ui/package-lock.json" ]]; then
  stamp="$root/ui/node_modules/.package-lock.json"
  if [[ ! -f "$stamp" || "$root/ui/package-lock.json" -nt "$stamp" ]]; then
    (cd "$root/ui" && npm ci --no-audit --no-fund)
  fi
fi

# The WebView2 SDK for the Windows desktop program, from NuGet, pinned and hash-checked.
"$root/scripts/fetch-webview2.sh"
