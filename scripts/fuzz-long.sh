#!/usr/bin/env bash
# Builds the libFuzzer targets of the device descriptions (clang 16, libc++,
# ASan and UBSan) in build/fuzz and runs each for the given number of seconds
# (default 600). Any crash or sanitizer report fails the script; the input
# that caused it is left in build/fuzz/artifacts/.
#   scripts/fuzz-long.sh [seconds-per-target] [target...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(pr_device modbus_device pr_codec modbus_codec)

build="$root/build/fuzz"
source_dir="$root/engine/devices/tests/fuzz"
# A build directory configured from elsewhere cannot be reused.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}") >"$build/build.log" 2>&1 \
  || { tail -n 40 "$build/build.log"; echo "building the fuzz targets failed"; exit 1; }

devices="$root/engine/devices"
seed() {  # corpus directory and its seed files
  local dir="$1"; shift
  mkdir -p "$dir"
  for f in "$@"; do cp -n "$f" "$dir/" 2>/dev/null || true; done
}
mkdir -p "$build/artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  args=()
  case "$t" in
    pr_device)
      seed "$corpus" "$devices/ve3114.json" "$devices/ra9202.json" "$devices/tests/fuzz/seeds/pr_small.json"
      args=(-dict="$devices/tests/fuzz/description.dict" -max_len=32768) ;;
    modbus_device)
      seed "$corpus" "$devices/rozoviz.json" "$devices/tests/fuzz/seeds/modbus_small.json"
      args=(-dict="$devices/tests/fuzz/description.dict" -max_len=32768) ;;
    *)
      mkdir -p "$corpus"
      [[ -n "$(ls -A "$corpus")" ]] || printf '\x00\x01\x02\x0512\x00\x00\xff\xff' >"$corpus/seed"
      args=(-max_len=4096) ;;
  esac
  echo "fuzz_$t: ${seconds}s"
  "$build/fuzz_$t" "${args[@]}" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix="$build/artifacts/$t-" "$corpus" 2>"$build/$t.log" \
    || { tail -n 60 "$build/$t.log"; echo "fuzz_$t failed, see $build/$t.log"; exit 1; }
  grep -E '^(Done|#[0-9]+ +DONE)' "$build/$t.log" | tail -n 1 || true
done
