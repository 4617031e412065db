#!/usr/bin/env python3
"""Line efficiency of the command-line path: `qelva read` (the read a connect
runs: scan, identify, read every block) against `qelva sim --pace` for each
built-in device. Measured is the read flow from its start to its done object,
as `qelva read --steps` records it (the same span the page records on the
desktop path); the bound is the least time the same steps take on the wire
(bound.py). The whole process time is shown beside it. Prints one line per
device (the run with the median ratio) and the overall ratio of those runs
last."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bound import bound, median_run, overall, report  # noqa: E402
from sims import DEVICES, Sim, private_runtime, hardware_priority  # noqa: E402


def read_once(qelva, port, device, steps_path, env):
    started = time.perf_counter()
    done = subprocess.run([qelva, "read", "--port", port, "--steps", steps_path, "--json"], env=env,
                          capture_output=True, text=True, timeout=120)
    process_ms = (time.perf_counter() - started) * 1000.0
    if done.returncode != 0:
        raise RuntimeError(f"qelva read on {device} failed: {done.stderr.strip()}")
    found = json.loads(done.stdout)["device"]
    if found != device:
        raise RuntimeError(f"qelva read found {found}, not {device}")
    with open(steps_path) as f:
        records = [json.loads(line) for line in f if line.strip()]
    ends = [r for r in records if r.get("done")]
    if len(ends) != 1 or "code" in ends[0]:
        raise RuntimeError(f"expected one successful flow, the steps file has {ends}")
    return {"ms": ends[0]["ms"], "process": process_ms, "bound": bound(records)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--captures", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    sim_prefix, how = hardware_priority()
    print(f"qelva read against qelva sim --pace, {args.runs} runs each; {how}")

    with tempfile.TemporaryDirectory(prefix="qelva-line-cli-") as tmp:
        env = private_runtime(tmp)
        steps_path = os.path.join(tmp, "steps.jsonl")
        chosen = []
        for device, capture in DEVICES:
            sim = Sim(args.qelva, os.path.join(args.captures, capture), env, sim_prefix)
            try:
                read_once(args.qelva, sim.port, device, steps_path, env)  # warm caches
                runs = [read_once(args.qelva, sim.port, device, steps_path, env) for _ in range(args.runs)]
            finally:
                sim.stop()
            chosen.append(report(device, runs, f"; process {median_run(runs)['process']:.1f} ms"))
        overall(chosen)


if __name__ == "__main__":
    main()
