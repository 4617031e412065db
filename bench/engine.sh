#!/usr/bin/env bash
# The engine's speed in WebAssembly against its native build: catalogue
# loading, decoding and encoding of every built-in block, planning a write
# and a whole read against the simulator. The native side is Google
# Benchmark (build/bin/qelva_engine_bench), the WebAssembly side the shipped
# module (and its benchmark twin for the codec) under Node. Both take the
# median of several repetitions; the table shows per-call times and the
# WebAssembly/native ratio of each operation, then the module's sizes, and
# the last line the geometric mean of the ratios (target: at most 2). Times
# are CPU times of the process on both sides, which a busy machine disturbs
# far less than the wall clock.
#
#   bench/engine.sh [repetitions]        (default 7)
#
# QELVA_BENCH_QUICK=1 shortens every measurement to show only that all of it
# runs (the test command's smoke run); its figures mean nothing then.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
reps="${1:-7}"

cmake --preset native >/dev/null
cmake --build --preset native --target qelva_engine_bench -j2 >/dev/null
[[ -x build/bin/qelva_engine_bench ]] || { echo "no native benchmark: Google Benchmark (libbenchmark-dev) missing?"; exit 1; }
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target qelva_engine_wasm qelva_engine_bench_wasm -j2 >/dev/null
[[ -d ui/node_modules ]] || (cd ui && npm ci --no-audit --no-fund >/dev/null)

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

build/bin/qelva_engine_bench --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_min_time="$([[ ${QELVA_BENCH_QUICK:-} == 1 ]] && echo 0.001 || echo 0.05)" --benchmark_format=json >"$tmp/native.json"
(cd ui && node_modules/.bin/vite-node ../bench/engine-wasm.ts "$root/build/wasm/qelva-engine.wasm" \
  "$root/build/wasm/qelva-engine-bench.wasm" "$root/docs/captures" "$reps") >"$tmp/wasm.txt"

module=build/wasm/qelva-engine.wasm
raw=$(stat -c %s "$module")
brotli_size=$(brotli -c -q 11 "$module" | wc -c)

python3 - "$tmp/native.json" "$tmp/wasm.txt" "$raw" "$brotli_size" <<'PY'
import json, math, sys
native_file, wasm_file, raw, brotli_size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
native = {}
# The median of the repetitions; a single repetition has no aggregate, only its run.
for b in json.load(open(native_file))["benchmarks"]:
    if b.get("error_occurred"):
        sys.exit(f"native {b['run_name']}: {b.get('error_message')}")
    if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and b["run_name"] not in native):
        native[b["run_name"]] = b["cpu_time"] * scale[b["time_unit"]]
wasm = {}
for line in open(wasm_file):
    name, ns = line.split()
    wasm[name] = float(ns)
missing = sorted(set(native) ^ set(wasm))
if missing:
    sys.exit("operations measured on one side only: " + ", ".join(missing))

def show(ns):
    return f"{ns / 1e6:9.3f} ms" if ns >= 1e6 else f"{ns / 1e3:9.2f} µs"

ratios = {}
print(f"{'operation':30} {'native':>12} {'wasm':>12} {'wasm/native':>12}")
for name in native:
    ratios[name] = wasm[name] / native[name]
    print(f"{name:30} {show(native[name]):>12} {show(wasm[name]):>12} {ratios[name]:12.2f}")
print(f"module qelva-engine.wasm: raw {raw} B ({raw / 1024:.0f} KiB), brotli {brotli_size} B ({brotli_size / 1024:.0f} KiB)")
worst = max(ratios, key=ratios.get)
over = [n for n, r in ratios.items() if r > 2]
print(f"operations over 2: {len(over)} of {len(ratios)}; worst {worst} {ratios[worst]:.2f}")
geo = math.exp(sum(math.log(r) for r in ratios.values()) / len(ratios))
print(f"ratio wasm/native {geo:.2f} (geometric mean of {len(ratios)} operations; target <= 2)")
PY
