#!/usr/bin/env python3
"""Line efficiency of the command-line path: `qelva read` (the read a connect
runs: scan, identify, read every block) against `qelva sim --pace` for each
built-in device, timed from process start to exit, against the least time the
same steps take on the wire (bound.py). Prints one line per device and the
overall ratio (sum of the medians over sum of the bounds) last."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bound import bound, median  # noqa: E402
from sims import DEVICES, Sim, private_runtime  # noqa: E402


def read_once(qelva, port, device, steps_path, env):
    started = time.perf_counter()
    done = subprocess.run([qelva, "read", "--port", port, "--steps", steps_path], env=env,
                          capture_output=True, text=True, timeout=120)
    took = (time.perf_counter() - started) * 1000.0
    if done.returncode != 0:
        raise RuntimeError(f"qelva read on {device} failed: {done.stderr.strip()}")
    found = json.loads(done.stdout)["device"]
    if found != device:
        raise RuntimeError(f"qelva read found {found}, not {device}")
    with open(steps_path) as f:
        steps = [json.loads(line) for line in f if line.strip()]
    step_ms = sum(s["ms"] for s in steps)
    return took, bound(steps), step_ms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--captures", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="qelva-line-cli-") as tmp:
        env = private_runtime(tmp)
        steps_path = os.path.join(tmp, "steps.jsonl")
        measured_total = bound_total = 0.0
        for device, capture in DEVICES:
            sim = Sim(args.qelva, os.path.join(args.captures, capture), env)
            try:
                read_once(args.qelva, sim.port, device, steps_path, env)  # warm caches
                runs = [read_once(args.qelva, sim.port, device, steps_path, env) for _ in range(args.runs)]
            finally:
                sim.stop()
            took = median([r[0] for r in runs])
            limit = median([r[1]["total"] for r in runs])
            in_steps = median([r[2] for r in runs])
            parts = runs[0][1]
            print(f"{device}: measured {took:.1f} ms (runs {', '.join(f'{r[0]:.0f}' for r in runs)}), "
                  f"bound {limit:.1f} ms (wire {parts['wire']:.1f}, pauses {parts['pauses']:.0f}, "
                  f"time-outs {parts['timeouts']:.0f}), steps {in_steps:.1f} ms, ratio {took / limit:.3f}")
            measured_total += took
            bound_total += limit
        print(f"ratio {measured_total / bound_total:.3f}")


if __name__ == "__main__":
    main()
